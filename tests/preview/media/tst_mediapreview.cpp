#include "../../app/AppStoresFixture.h"
#include "support/ColourContrast.h"
#include "support/MediaFixtures.h"
#include "theme/AppPalette.h"
#include "theme/AppStyle.h"

#include "components/ViewFlag.h"
#include "preview/ContentUnavailableView.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/media/AudioPreview.h"
#include "preview/media/FocusableMediaPlayerView.h"
#include "preview/media/MediaControlBar.h"
#include "preview/media/MediaPlayButton.h"
#include "preview/media/MediaPositionSlider.h"
#include "preview/media/PreviewMediaPlayer.h"
#include "preview/media/VideoPreview.h"
#include "preview/media/VideoSurface.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(MediaControlTone)

namespace {

void waitUntilLoaded(PreviewMediaPlayer* player)
{
    QTRY_VERIFY_WITH_TIMEOUT(player->mediaPlayer()->mediaStatus() == QMediaPlayer::LoadedMedia ||
                                 player->mediaPlayer()->mediaStatus() == QMediaPlayer::BufferedMedia,
                             10000);
}

} // namespace

class TestMediaPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(MediaFixtures::writeMotionJpegMovie(
            m_dir.filePath("clip.mov"), QSize(160, 90), 30, 15,
            [](QPainter& p, int i) { p.fillRect(0, 0, 160, 90, QColor::fromHsv(i * 12, 200, 230)); }));
        QVERIFY(MediaFixtures::writeWav(m_dir.filePath("tone.wav")));
        const auto red = [](QPainter& p, int) { p.fillRect(0, 0, 160, 90, Qt::red); };
        QVERIFY(MediaFixtures::writeMotionJpegMovie(m_dir.filePath("no decoder.mov"), QSize(160, 90), 10, 10,
                                                    red, "zzzz"));
        QVERIFY(MediaFixtures::writeFile(m_dir.filePath("not a movie.mp4"), QByteArray(5000, 'z')));
    }

    // A video the system cannot play shows the failed state with the file's name, not an empty black
    // player; one it can play never does.
    void unplayableVideoShowsFailedState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no decoder for the codec") << "no decoder.mov" << true;
        QTest::newRow("not a movie at all") << "not a movie.mp4" << true;
        QTest::newRow("a movie that plays") << "clip.mov" << false;
    }
    void unplayableVideoShowsFailedState()
    {
        QFETCH(QString, name);
        QFETCH(bool, fails);
        VideoPreview view([] {});
        view.resize(480, 360);
        view.show();
        view.configure(url(name), false);
        QTRY_VERIFY_WITH_TIMEOUT(view.state() != VideoPreview::State::loading, 10000);
        if (!fails) {
            QCOMPARE(view.state(), VideoPreview::State::playable);
            QVERIFY(!view.failedView());
            QVERIFY(view.playerView()->isVisible());
            return;
        }
        QCOMPARE(view.state(), VideoPreview::State::failed);
        QVERIFY(view.failedView() && view.failedView()->isVisible());
        QCOMPARE(view.failedView()->title(), QStringLiteral("Could not play video"));
        QCOMPARE(view.failedView()->description(), name);
        QVERIFY(!view.playerView()->isVisible());
        // Another file in the same view starts afresh; what the failed file's player still reports
        // after that (its pipeline's last errors come late on a busy machine) is not about it.
        QPointer<QMediaPlayer> failedFilePlayer = view.player()->mediaPlayer();
        view.configure(url("clip.mov"), false);
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), VideoPreview::State::playable, 10000);
        if (failedFilePlayer)
            Q_EMIT failedFilePlayer->errorOccurred(QMediaPlayer::ResourceError,
                                                   QStringLiteral("Internal data stream error."));
        QCOMPARE(view.state(), VideoPreview::State::playable);
        QVERIFY(view.playerView()->isVisible());
        QTRY_VERIFY(!view.failedView());
    }

    void timeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("below a second") << qint64(999) << "0:00";
        QTest::newRow("seconds") << qint64(65'400) << "1:05";
        QTest::newRow("an hour on") << qint64(3'723'000) << "1:02:03";
        QTest::newRow("negative counts as zero") << qint64(-4000) << "0:00";
    }

    void timeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(MediaControlBar::timeText(ms), text);
    }

    // A video is loaded but never starts by itself; the bar shows its length, Play starts it, and
    // Shift+Space (modifiers are ignored) pauses it again.
    void videoLoadsWithoutPlaying()
    {
        int activations = 0;
        VideoPreview view([&] { ++activations; });
        view.resize(480, 360);
        view.show();
        view.configure(url("clip.mov"), false);
        waitUntilLoaded(view.player());
        QCOMPARE(view.player()->isPlaying(), false);
        QTRY_COMPARE(view.player()->duration(), qint64(2000));
        QTRY_COMPARE(view.playerView()->controls()->timeLabel()->text(), QStringLiteral("0:00 / 0:02"));
        QCOMPARE(view.playerView()->controls()->playButton()->accessibleName(), QStringLiteral("Play"));

        view.playerView()->controls()->playButton()->click();
        QTRY_VERIFY(view.player()->isPlaying());
        QCOMPARE(view.playerView()->controls()->playButton()->accessibleName(), QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(view.playerView()->surface()->hasFrame(), 10000);
        QTest::keyClick(view.playerView(), Qt::Key_Space, Qt::ShiftModifier);
        QTRY_VERIFY(!view.player()->isPlaying());
        QCOMPARE(activations, 0);
    }

    // A click on the picture makes the preview the active pane and focuses the player in the same
    // click; a click on Play focuses it too.
    void clickActivatesAndFocuses()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* chat = new QLineEdit(&window);
        layout->addWidget(chat);
        int activations = 0;
        auto* view = new VideoPreview([&] { ++activations; }, &window);
        layout->addWidget(view);
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chat->setFocus();
        view->configure(url("clip.mov"), false);
        QTest::mouseClick(view->playerView()->surface(), Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(activations, 1);
        QVERIFY(view->playerView()->hasFocus());

        chat->setFocus();
        QTest::mouseClick(view->playerView()->controls()->playButton(), Qt::LeftButton);
        QCOMPARE(activations, 2);
        QVERIFY(view->playerView()->hasFocus());
    }

    // Through the pane: opening a video while the chat is the active pane leaves the focus where it
    // is; activating the preview hands it to the player on the next turn, and Space then plays.
    // Selecting another file silences the player at once.
    void paneFocusFollowsTheActivePane()
    {
        AppStoresFixture f;
        const QString root = f.makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt")});
        QVERIFY(QFile::copy(m_dir.filePath("clip.mov"), root + "/clip.mov"));
        const Workspace workspace = f.addWorkspace(root);
        ViewFlag resizing;
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* chat = new QLineEdit(&window);
        layout->addWidget(chat);
        auto* pane = new FilePreview(f.stores(), resizing, &window);
        layout->addWidget(pane, 1);
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chat->setFocus();

        f.navigation->setActivePane(ActivePane::chat);
        f.navigation->setSelection(WorkspaceNode{workspace.id, QUrl::fromLocalFile(root + "/clip.mov")});
        auto* video = qobject_cast<VideoPreview*>(pane->preview()->content());
        QVERIFY(video);
        QCoreApplication::sendPostedEvents(); // a focus request would have been delivered by now
        QVERIFY(chat->hasFocus());
        QVERIFY(!video->playerView()->hasFocus());

        f.navigation->setActivePane(ActivePane::preview);
        // Asked for on the next turn of the event loop, not in the middle of the change.
        QVERIFY(!video->playerView()->hasFocus());
        QTRY_VERIFY(video->playerView()->hasFocus());
        waitUntilLoaded(video->player());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(video->player()->isPlaying());

        QPointer<PreviewMediaPlayer> player = video->player();
        f.navigation->setSelection(WorkspaceNode{workspace.id, QUrl::fromLocalFile(root + "/a.txt")});
        QVERIFY(!player || !player->isPlaying());
    }

    // Hiding the view (a new selection, the pane closed) pauses it; the player is never replaced.
    void hidingPauses()
    {
        VideoPreview view([] {});
        view.show();
        view.configure(url("clip.mov"), false);
        PreviewMediaPlayer* player = view.player();
        waitUntilLoaded(player);
        player->play();
        QTRY_VERIFY(player->isPlaying());
        view.hide();
        QVERIFY(!player->isPlaying());
        // The same file configured again keeps its player and does not reload it.
        QSignalSpy sourceChanged(player->mediaPlayer(), &QMediaPlayer::sourceChanged);
        view.configure(url("clip.mov"), true);
        QCOMPARE(view.player(), player);
        QCOMPARE(sourceChanged.size(), 0);
    }

    // A pipe named like media is checked off this thread and never reaches the player, whose loading
    // would block here until the pipe got a writer; the next file loads as usual.
    void pipeNeverReachesThePlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("video") << QStringLiteral("pipe.mp4");
        QTest::newRow("audio") << QStringLiteral("pipe.mp3");
    }

    void pipeNeverReachesThePlayer()
    {
        QFETCH(QString, name);
        QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(name)).constData(), 0600) == 0);
        PreviewMediaPlayer piped;
        piped.setSource(url(name));
        QCOMPARE(piped.source(), url(name));
        PreviewMediaPlayer next;
        next.setSource(url("tone.wav"));
        QTRY_COMPARE(next.duration(), qint64(2000));
        QVERIFY(!piped.mediaPlayer()->source().toLocalFile().endsWith(name));
        QVERIFY(::unlink(QFile::encodeName(m_dir.filePath(name)).constData()) == 0);
    }

    void audioShowsNameAndCompactPlayer()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* chat = new QLineEdit(&window);
        layout->addWidget(chat);
        int activations = 0;
        auto* audio = new AudioPreview(
            url("tone.wav"), [&] { ++activations; }, &window);
        layout->addWidget(audio, 1);
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chat->setFocus();
        QCOMPARE(audio->name(), QStringLiteral("tone.wav"));
        QCOMPARE(audio->playerView()->height(), AudioPreview::playerHeight);
        QVERIFY(!audio->playerView()->surface());
        waitUntilLoaded(audio->player());
        QVERIFY(!audio->player()->isPlaying());
        QTRY_COMPARE(audio->playerView()->controls()->timeLabel()->text(), QStringLiteral("0:00 / 0:02"));
        // Opening it takes no focus; a click on the player does, and Space then plays.
        QVERIFY(chat->hasFocus());
        QTest::mouseClick(audio->playerView()->controls()->slider(), Qt::LeftButton, {}, QPoint(2, 10));
        QCOMPARE(activations, 1);
        QVERIFY(audio->playerView()->hasFocus());
        QTest::keyClick(audio->playerView(), Qt::Key_Space);
        QTRY_VERIFY(audio->player()->isPlaying());
    }

    // A press on the slider's track jumps to that point of the file.
    void sliderJumpsToThePress()
    {
        PreviewMediaPlayer player;
        MediaControlBar bar(player, MediaControlTone::pane);
        bar.resize(400, MediaControlBar::barHeight);
        bar.show();
        player.setSource(url("tone.wav"));
        QTRY_COMPARE(player.duration(), qint64(2000));
        MediaPositionSlider* slider = bar.slider();
        QCOMPARE(slider->maximum(), 2000);
        QCOMPARE(slider->valueAt(0), 0);
        QCOMPARE(slider->valueAt(slider->width()), 2000);
        QSignalSpy moved(slider, &QSlider::sliderMoved);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
        QVERIFY(!moved.isEmpty());
        QVERIFY(qAbs(moved.last().first().toInt() - 1000) < 60);
        QTRY_VERIFY(qAbs(player.position() - 1000) < 100);
    }

    void playButtonKeepsItsIconUnderThePointer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<MediaControlTone>("tone");
        QTest::newRow("video, light") << false << MediaControlTone::video;
        QTest::newRow("video, dark") << true << MediaControlTone::video;
        QTest::newRow("audio, light") << false << MediaControlTone::pane;
        QTest::newRow("audio, dark") << true << MediaControlTone::pane;
    }
    // Hovered or pressed, the play button's icon still stands out from what is behind it.
    void playButtonKeepsItsIconUnderThePointer()
    {
        QFETCH(bool, dark);
        QFETCH(MediaControlTone, tone);
        AppStyle style; // outlives the bar that uses it
        PreviewMediaPlayer player;
        MediaControlBar bar(player, tone);
        bar.setPalette(AppPalette::applicationPalette(dark));
        bar.resize(400, MediaControlBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QAbstractButton* button = bar.playButton();
        // Drawn by the style the application sets: the test platform's own style draws no hover
        // panel at all, so it would never show what a user's desktop does.
        button->setStyle(&style);
        const QPoint centre = button->rect().center();
        QTest::mouseMove(button, centre);
        QTRY_VERIFY(button->underMouse());
        // The style tracks the pointer from hover moves.
        QHoverEvent hover(QEvent::HoverMove, centre, button->mapToGlobal(centre), centre);
        QApplication::sendEvent(button, &hover);
        for (const bool down : {false, true}) {
            button->setDown(down);
            const QImage image = bar.grab(button->geometry()).toImage();
            // What the icon is drawn over: the button's own fill, beside the icon.
            const QColor behind = image.pixelColor(image.width() / 2, 4);
            // Only where the icon is: a panel's frame around a blank fill stands out too, but shows no
            // symbol.
            const qreal dpr = image.devicePixelRatio();
            const QSize side = button->iconSize() * dpr;
            const QRect icon(QPoint((image.width() - side.width()) / 2, (image.height() - side.height()) / 2),
                             side);
            double strongest = 1;
            for (int y = icon.top(); y <= icon.bottom(); ++y) {
                for (int x = icon.left(); x <= icon.right(); ++x)
                    strongest =
                        std::max(strongest, TestSupport::contrastRatio(image.pixelColor(x, y), behind));
            }
            QVERIFY2(
                strongest >= 3,
                qPrintable(
                    QStringLiteral("%1 at best on %2, down %3").arg(strongest).arg(behind.name()).arg(down)));
        }
        button->setDown(false);
    }

private:
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestMediaPreview)
#include "tst_mediapreview.moc"
