// The preview's folder table (row separators, the Kind column, the sideways scroller of a narrow
// pane), read-only text with its thin scrollers, a video that cannot be played, PDF pages with their
// edges, and a Markdown paragraph too long to lay out whole where it is cut.
#include "../support/MediaFixtures.h"
#include "Gallery.h"

#include "components/ThinScroller.h"
#include "markdown/MarkdownPieceColumn.h"
#include "platform/AppSettings.h"
#include "preview/editor/MarkdownView.h"
#include "preview/editor/TextPreview.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/ThumbnailCache.h"
#include "preview/media/PDFPreview.h"
#include "preview/media/VideoPreview.h"
#include "stores/WorkspaceStore.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

// Polls `done` for up to 15 s, then always runs 20 more passes 5 ms apart. Given a predicate that
// never holds, it becomes a fixed wait of the whole deadline plus those passes.
void waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Unlike Gallery::writeFile, this makes no folder, so every path here sits directly in the
// temporary directory.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void renderFolderTable()
{
    QTemporaryDir dir;
    for (const char* name : {"assets", "src"})
        QDir().mkpath(dir.filePath(name));
    const QStringList files = {"README.md",  "notes.txt",  "package.json", "main.cpp",       "Makefile",
                               "photo.png",  "intro.mov",  "data.csv",     "archive.tar.gz", "script.py",
                               "index.html", "report.pdf", "data.zzq"};
    qint64 size = 311;
    for (const QString& name : files) {
        write(dir.filePath(name), QByteArray(size, 'x'));
        // Each size feeds the next: 311 gives 311 * 7 + 911 = 3088, then 22527.
        size = size * 7 % 2'000'003 + 911;
    }
    // The same folder at 820 px and at 470 px. Each view waits for its listing and its thumbnails,
    // then a fixed wait lets late updates land.
    for (const auto& [name, width] :
         {std::pair{"previewlook-folder-table", 820}, std::pair{"previewlook-folder-table-narrow", 470}}) {
        FolderView view(QUrl::fromLocalFile(dir.path()), AppStores{}, FolderView::Layout::list);
        view.setAutoFillBackground(true);
        view.resize(width, 360);
        view.show();
        waitFor([&] { return view.listingsApplied() > 0; });
        view.thumbnails()->waitForIdle();
        waitFor([] { return false; });
        Gallery::save(&view, QString::fromLatin1(name));
    }
}

void renderTextOther()
{
    QTemporaryDir dir;
    QByteArray text;
    // Eighty rules, each a long target line followed by a tab-indented recipe line, give the text
    // room to scroll both ways.
    for (int i = 0; i < 80; ++i)
        text += "target-" + QByteArray::number(i) + ": src/module" + QByteArray::number(i) +
                ".o src/helpers.o   # a rule long enough to scroll the preview sideways by a good "
                "deal\n\t$(CC) -o $@ $^\n";
    write(dir.filePath("Makefile"), text);
    TextPreview preview(QUrl::fromLocalFile(dir.filePath("Makefile")));
    preview.setAutoFillBackground(true);
    preview.resize(520, 360);
    preview.show();
    waitFor([&] { return preview.isLoaded(); });
    // Scrolled a little, as the reader leaves it: the thin scrollers show while the text moves.
    preview.textView()->verticalScrollBar()->setValue(preview.textView()->verticalScrollBar()->maximum() / 3);
    preview.textView()->horizontalScrollBar()->setValue(60);
    QCoreApplication::processEvents();
    Gallery::save(&preview, QStringLiteral("previewlook-text-other"));
}

void renderVideoFailed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Holiday clip.mp4");
    // A tiny 64 by 48 all-red movie written with the extra "zzzz" argument. The picture shows
    // whatever the preview settles on once it leaves loading.
    MediaFixtures::writeMotionJpegMovie(
        path, QSize(64, 48), 4, 4, [](QPainter& p, int) { p.fillRect(0, 0, 64, 48, Qt::red); }, "zzzz");
    // The preview is a child of an auto-filled frame of the same size, and the frame is what gets
    // saved, so the picture has a filled background behind the video.
    QWidget frame;
    frame.setAutoFillBackground(true);
    frame.resize(600, 400);
    VideoPreview video([] {}, &frame);
    video.resize(frame.size());
    frame.show();
    video.configure(QUrl::fromLocalFile(path), false);
    waitFor([&] { return video.state() != VideoPreview::State::loading; });
    Gallery::save(&frame, QStringLiteral("previewlook-video-failed"));
}

void renderPdfPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quarterly report.pdf");
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        // Three pages: newPage comes before every page but the first, because the writer starts on
        // one page.
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                writer.newPage();
            painter.setFont(QFont("DejaVu Sans", 24, QFont::Bold));
            painter.drawText(600, 1200, QStringLiteral("Page %1").arg(page + 1));
            painter.setFont(QFont("DejaVu Sans", 12));
            for (int line = 0; line < 30; ++line)
                painter.drawText(600, 2000 + line * 300,
                                 "Revenue grew in every region while costs stayed flat.");
        }
    }
    PDFPreview pdf(path, true);
    pdf.resize(420, 820);
    pdf.show();
    waitFor([&] { return pdf.loadState() != PDFPreview::LoadState::loading; });
    // Ten fixed waits of the full deadline each give the pages, which render on the view's own
    // threads, time to arrive before the scroll.
    for (int i = 0; i < 10; ++i)
        waitFor([] { return false; });
    // pdfView may be null. When it is present, it is scrolled a quarter of its range, and one more
    // fixed wait lets the pages there draw.
    if (QPdfView* view = pdf.pdfView())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 4);
    waitFor([] { return false; });
    Gallery::save(&pdf, QStringLiteral("previewlook-pdf-pages"));
}

void renderLongParagraph()
{
    QTemporaryDir dir;
    QByteArray paragraph;
    // Each sentence is 56 bytes plus the digits of its number, so the loop stops after about 1,200
    // sentences, once the paragraph reaches 70,000 bytes.
    for (int i = 0; paragraph.size() < 70'000; ++i)
        paragraph += "Sentence " + QByteArray::number(i) + " of a paragraph far too long to lay out whole. ";
    write(dir.filePath("LONG.md"), "# One long paragraph\n\n" + paragraph + "\n\nAfter it.\n");
    MarkdownView view(QUrl::fromLocalFile(dir.filePath("LONG.md")), nullptr);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(720, 420);
    view.show();
    // The view is given the same text the file holds, and the wait lasts until it is neither
    // rendering nor building.
    view.setText(QString::fromUtf8("# One long paragraph\n\n" + paragraph + "\n\nAfter it.\n"));
    waitFor([&] { return !view.isRendering() && !view.isBuilding(); });
    // Scrolled to where the first piece ends and the second begins.
    // Twice: the pieces around the cut are measured once they come into view, and may move it.
    MarkdownPieceColumn* document = view.document();
    for (int pass = 0; pass < 2; ++pass) {
        // The cut's y in the column is mapped into the scroll area's widget, whose coordinates the
        // scroll bar counts in. Subtracting 200 leaves the cut 200 px below the top of the view.
        const int cut = document->segmentTop(2);
        view.scrollArea()->verticalScrollBar()->setValue(
            document->mapTo(view.scrollArea()->widget(), QPoint(0, cut)).y() - 200);
        waitFor([&] { return !view.isBuilding(); });
    }
    Gallery::save(&view, QStringLiteral("previewlook-markdown-cut"), 1.5);
}

// Within this file the sheets run in declaration order.
Gallery::Sheet folderTableSheet(renderFolderTable);
Gallery::Sheet textOtherSheet(renderTextOther);
Gallery::Sheet videoFailedSheet(renderVideoFailed);
Gallery::Sheet pdfPagesSheet(renderPdfPages);
Gallery::Sheet longParagraphSheet(renderLongParagraph);

} // namespace
