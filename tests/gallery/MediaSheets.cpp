// The preview's media and folder views: a folder of mixed files as a table and as a grid with
// thumbnails, an image, a PDF, an image that cannot be opened, a video with its control bar and an
// audio file.
#include "../support/MediaFixtures.h"
#include "Gallery.h"

#include "preview/folder/FolderView.h"
#include "preview/folder/ThumbnailCache.h"
#include "preview/media/AudioPreview.h"
#include "preview/media/FocusableMediaPlayerView.h"
#include "preview/media/ImagePreview.h"
#include "preview/media/MediaControlBar.h"
#include "preview/media/MediaPlayButton.h"
#include "preview/media/PDFPreview.h"
#include "preview/media/PreviewMediaPlayer.h"
#include "preview/media/VideoPreview.h"
#include "preview/media/VideoSurface.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

// Polls `done` for up to 10 s, with an event pass every 5 ms. A timeout is not reported, so the
// picture is taken either way, and five more passes let repaints from the last change land.
void waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lets queued thumbnails reach their rows.
void pump()
{
    // Forty passes 5 ms apart, about 200 ms in all.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// A diagonal gradient from `a` to `b`, with a translucent white circle centred a third across and
// halfway down, its radius a sixth of the width. At 600 by 600 that gives centre (200, 300) and
// radius 100.
QImage picture(int w, int h, QColor a, QColor b)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(w / 3, h / 2), w / 6, w / 6);
    return image;
}

// Writes `size` bytes of 'x'; a size of 0 gives an empty file.
void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(size, 'x'));
}

// Fills `root` with three empty subfolders, six gradient photos, a text PDF and 22 files of
// assorted sizes, one of them empty, so the folder views have names, kinds and sizes to show.
void fillFolder(const QString& root)
{
    for (const char* name : {"assets", "docs", "src"})
        QDir().mkpath(root + "/" + name);
    const QList<QPair<QColor, QColor>> colours = {{"#ff7a59", "#6a3cff"}, {"#00b3a4", "#0b3d91"},
                                                  {"#f6d365", "#fda085"}, {"#84fab0", "#8fd3f4"},
                                                  {"#a18cd1", "#fbc2eb"}, {"#30cfd0", "#330867"}};
    // Even indices give 600 by 600 photos and odd ones 800 by 500, named photo-1 to photo-6.
    for (int i = 0; i < colours.size(); ++i)
        picture(i % 2 ? 800 : 600, i % 2 ? 500 : 600, colours[i].first, colours[i].second)
            .save(QStringLiteral("%1/photo-%2.png").arg(root).arg(i + 1));
    {
        // The writer and painter live in their own block, so painting ends and the PDF is finished
        // before anything reads it. Coordinates are in the writer's device units, which is why
        // they run into the thousands.
        QPdfWriter writer(root + "/Quarterly report.pdf");
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 28, QFont::Bold));
        painter.drawText(600, 1200, "Quarterly report");
        painter.setFont(QFont("DejaVu Sans", 12));
        for (int line = 0; line < 30; ++line)
            painter.drawText(600, 2000 + line * 300, "Revenue grew in every region while costs stayed flat.");
    }
    const QStringList files = {"README.md",
                               "notes.txt",
                               "package.json",
                               "main.cpp",
                               "Makefile",
                               "theme.mp3",
                               "intro.mov",
                               "voice memo.m4a",
                               "clip.webm",
                               "track.ogg",
                               "data.csv",
                               "build.log",
                               "file2.txt",
                               "file10.txt",
                               "a very long file name that keeps going well past the width of one cell.md",
                               "config.yaml",
                               "empty.txt",
                               "archive.tar.gz",
                               "script.py",
                               "index.html",
                               "styles.css",
                               "LICENSE"};
    qint64 size = 137;
    for (const QString& name : files) {
        writeFile(root + "/" + name, name == "empty.txt" ? 0 : size);
        // Each size feeds the next: 137 becomes 137 * 7 + 911 = 1870, then 1870 * 7 + 911 = 14001.
        // The modulus keeps sizes near three million at most, and empty.txt still advances the
        // chain.
        size = size * 7 % 3'000'017 + 911;
    }
}

void renderFolder()
{
    QTemporaryDir dir;
    fillFolder(dir.path());
    // A fresh view per layout, the list one 760 wide and the grid one 720. Each waits for its
    // first listing, for the thumbnail cache to go idle, and for queued thumbnails to reach their
    // items before it is saved.
    for (const auto mode : {FolderView::Layout::list, FolderView::Layout::grid}) {
        FolderView view(QUrl::fromLocalFile(dir.path()), AppStores{}, mode);
        view.setAutoFillBackground(true);
        view.resize(mode == FolderView::Layout::list ? 760 : 720, 560);
        view.show();
        waitFor([&] { return view.listingsApplied() > 0; });
        view.thumbnails()->waitForIdle();
        pump();
        Gallery::save(&view, mode == FolderView::Layout::list ? "media-folder-table" : "media-folder-grid");
    }
    // The preview pane of the default window, a narrow one, and one too narrow for every column,
    // scrolled to its last row.
    for (const auto& [width, name] :
         {std::pair{520, "media-folder-table-pane"}, std::pair{420, "media-folder-table-narrow"},
          std::pair{300, "media-folder-table-narrowest-end"}}) {
        FolderView narrow(QUrl::fromLocalFile(dir.path()), AppStores{}, FolderView::Layout::list);
        narrow.setAutoFillBackground(true);
        narrow.resize(width, 300);
        narrow.show();
        waitFor([&] { return narrow.listingsApplied() > 0; });
        narrow.thumbnails()->waitForIdle();
        pump();
        QScrollBar* down = narrow.tableView()->verticalScrollBar();
        // Only the narrowest pane is scrolled to its last row; the second pump lets that scroll
        // repaint.
        if (width == 300)
            down->setValue(down->maximum());
        pump();
        Gallery::save(&narrow, name);
    }

    // An empty folder in the grid layout gives the empty state, and there are no thumbnails to
    // wait for.
    QTemporaryDir empty;
    FolderView none(QUrl::fromLocalFile(empty.path()), AppStores{}, FolderView::Layout::grid);
    none.setAutoFillBackground(true);
    none.resize(480, 240);
    none.show();
    waitFor([&] { return none.listingsApplied() > 0; });
    Gallery::save(&none, "media-folder-empty");
}

void renderImageAndPdf()
{
    QTemporaryDir dir;
    fillFolder(dir.path());
    // A 48 by 32 picture in a 600 by 420 preview, so it is drawn larger than its own size.
    QImage small = picture(48, 32, "#ff7a59", "#6a3cff");
    small.save(dir.path() + "/small.png");
    {
        ImagePreview image(dir.path() + "/small.png", true);
        image.resize(600, 420);
        image.show();
        waitFor([&] { return image.state() != ImagePreview::State::loading; });
        Gallery::save(&image, "media-image-small-scaled-up");
    }
    {
        // The .heic file holds only a line of text. The wait is for any state other than loading,
        // whichever one the preview reaches.
        QFile broken(dir.path() + "/holiday.heic");
        if (broken.open(QIODevice::WriteOnly))
            broken.write("not a picture");
        broken.close();
        ImagePreview image(dir.path() + "/holiday.heic", true);
        image.resize(600, 420);
        image.show();
        waitFor([&] { return image.state() != ImagePreview::State::loading; });
        Gallery::save(&image, "media-image-failed");
    }
    {
        PDFPreview pdf(dir.path() + "/Quarterly report.pdf", true);
        pdf.resize(600, 700);
        pdf.show();
        waitFor([&] { return pdf.loadState() != PDFPreview::LoadState::loading; });
        // Pages render on the view's own threads.
        for (int i = 0; i < 10; ++i)
            pump();
        Gallery::save(&pdf, "media-pdf");
    }
    {
        // A text file opened as a PDF gives the failed-load picture.
        PDFPreview pdf(dir.path() + "/notes.txt", true);
        pdf.resize(600, 420);
        pdf.show();
        waitFor([&] { return pdf.loadState() != PDFPreview::LoadState::loading; });
        Gallery::save(&pdf, "media-pdf-failed");
    }
}

// A short clip: a sunset sky with a ball crossing it.
void drawClipFrame(QPainter& p, int frame)
{
    // Each frame moves the ball 8 px right and 2 px up from (120, 230), so frame 10 puts it at
    // (200, 210). The dark band across the bottom 60 px is drawn last, over the ball.
    const QSize size(640, 360);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor("#1d2b64"));
    sky.setColorAt(0.6, QColor("#f8657f"));
    sky.setColorAt(1, QColor("#fbb07a"));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#ffe29a"));
    p.drawEllipse(QPointF(120 + frame * 8, 230 - frame * 2), 46, 46);
    p.setBrush(QColor("#2b1b3d"));
    p.drawRect(0, 300, size.width(), 60);
}

void renderVideoAndAudio()
{
    QTemporaryDir dir;
    MediaFixtures::writeMotionJpegMovie(dir.path() + "/Sunset.mov", QSize(640, 360), 45, 15, drawClipFrame);
    MediaFixtures::writeWav(dir.path() + "/Voice memo.wav", 83.0, 8000);
    {
        // The clip is loaded, played until its position passes 1200 ms, then paused. Waiting for
        // the surface to hold a frame keeps the picture from showing an empty surface. The second
        // picture adds a hover on the play button.
        VideoPreview video([] {});
        video.resize(680, 460);
        video.show();
        video.configure(QUrl::fromLocalFile(dir.path() + "/Sunset.mov"), false);
        QMediaPlayer* player = video.player()->mediaPlayer();
        waitFor([&] { return player->mediaStatus() == QMediaPlayer::LoadedMedia; });
        player->play();
        waitFor([&] { return player->position() > 1200; });
        player->pause();
        waitFor([&] { return video.playerView()->surface()->hasFrame(); });
        pump();
        Gallery::save(&video, "media-video");
        Gallery::hover(video.playerView()->controls()->playButton());
        pump();
        Gallery::save(&video, "media-video-play-hovered");
    }
    {
        // The picture waits until the player reports a positive duration for the file.
        AudioPreview audio(QUrl::fromLocalFile(dir.path() + "/Voice memo.wav"), [] {});
        audio.setAutoFillBackground(true);
        audio.resize(600, 420);
        audio.show();
        QMediaPlayer* player = audio.player()->mediaPlayer();
        waitFor([&] { return player->duration() > 0; });
        pump();
        Gallery::save(&audio, "media-audio");
    }
}

// Within this file the sheets run in declaration order: folders, then video and audio, then image
// and PDF.
Gallery::Sheet folderSheet(renderFolder);
Gallery::Sheet mediaPlayerSheet(renderVideoAndAudio);
Gallery::Sheet imageSheet(renderImageAndPdf);

} // namespace
