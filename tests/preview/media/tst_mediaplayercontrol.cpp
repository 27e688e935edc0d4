/*
 * Checks MediaPlayerControl::handleKey against FakePlayer, which keeps its play state and position
 * in two public fields with no media behind them. Each row sets the start state, calls handleKey
 * once, then compares both fields and whether the key was consumed. Left seeks back 5 s and stops
 * at 0, Right seeks forward 5 s with no clamp at the end, Space toggles play, and other keys pass
 * through. With a null player, Space and Left are still consumed but Up is not.
 */
#include "preview/media/MediaPlayerControl.h"

#include <QTest>

namespace {

// Each override only reads or writes at and playing, so a test sets the start state directly and
// reads the result back with no real player.
class FakePlayer final : public MediaPlayerControl
{
public:
    bool playing = false;
    qint64 at = 0;
    bool isPlaying() const override { return playing; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    qint64 position() const override { return at; }
    void setPosition(qint64 ms) override { at = ms; }
};

} // namespace

class TestMediaPlayerControl : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("expectedPosition");
        QTest::addColumn<bool>("expectedPlaying");
        QTest::addColumn<bool>("consumed");
        // Worked number: 3000 - 5000 would be -2000, and the expected 0 shows the seek stops at
        // the start.
        QTest::newRow("left at 3 s stops at the start")
            << int(Qt::Key_Left) << qint64(3000) << false << qint64(0) << false << true;
        QTest::newRow("left at 12 s")
            << int(Qt::Key_Left) << qint64(12000) << true << qint64(7000) << true << true;
        QTest::newRow("right adds exactly 5 s")
            << int(Qt::Key_Right) << qint64(1234) << false << qint64(6234) << false << true;
        QTest::newRow("right past the end is not clamped")
            << int(Qt::Key_Right) << qint64(999000) << false << qint64(1004000) << false << true;
        QTest::newRow("space plays") << int(Qt::Key_Space) << qint64(0) << false << qint64(0) << true << true;
        QTest::newRow("space pauses")
            << int(Qt::Key_Space) << qint64(0) << true << qint64(0) << false << true;
        QTest::newRow("other keys pass")
            << int(Qt::Key_A) << qint64(10) << false << qint64(10) << false << false;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(qint64, start);
        QFETCH(bool, playing);
        QFETCH(qint64, expectedPosition);
        QFETCH(bool, expectedPlaying);
        QFETCH(bool, consumed);
        FakePlayer player;
        player.at = start;
        player.playing = playing;
        // handleKey is static and acts only through the player pointer; the return value says
        // whether the key was used.
        QCOMPARE(MediaPlayerControl::handleKey(key, &player), consumed);
        QCOMPARE(player.at, expectedPosition);
        QCOMPARE(player.playing, expectedPlaying);
    }

    void keysWithoutPlayerAreSwallowed()
    {
        QVERIFY(MediaPlayerControl::handleKey(Qt::Key_Space, nullptr));
        QVERIFY(MediaPlayerControl::handleKey(Qt::Key_Left, nullptr));
        QVERIFY(!MediaPlayerControl::handleKey(Qt::Key_Up, nullptr));
    }
};

QTEST_GUILESS_MAIN(TestMediaPlayerControl)
#include "tst_mediaplayercontrol.moc"
