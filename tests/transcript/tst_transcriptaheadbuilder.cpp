#include "components/VirtualColumn.h"
#include "platform/Clock.h"
#include "support/EventTurns.h"
#include "transcript/TranscriptAheadBuilder.h"
#include "transcript/TranscriptContentView.h"

#include <QTest>
#include <QWidget>

namespace {

constexpr int rowHeight = 100;
constexpr int bandHeight = 500;
constexpr int aheadDistance = 3 * bandHeight;

// Rows of one height, their estimate exact; it counts the rows it builds.
class FixedRows final : public VirtualColumn::Client
{
public:
    int built = 0;

    QWidget* buildRow(int) override
    {
        ++built;
        return new QWidget;
    }
    int estimateHeight(int, int) const override { return rowHeight; }
    int measureRow(QWidget*, int) const override { return rowHeight; }
};

} // namespace

// Rows ahead of the transcript's view are built while the window is idle, except after a jump of more
// than the view's height (the scroll bar's thumb dragged down a long chat), whose next jump would leave
// them behind unseen: then nothing is built ahead until the view rests or moves on by a shorter step.
class TestTranscriptAheadBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_rows = std::make_unique<FixedRows>();
        m_content = std::make_unique<TranscriptContentView>(m_rows.get());
        m_content->resize(600, 100);
        QVector<VirtualColumn::Key> keys;
        for (int i = 0; i < 1000; ++i)
            keys << QByteArray::number(i);
        m_content->column().insertItems(0, keys);
        m_content->fittingHeight(600);
        m_content->column().setAheadDistance(aheadDistance);
        m_clock = std::make_unique<ManualClock>(1'000'000);
        m_builder = std::make_unique<TranscriptAheadBuilder>(*m_content, nullptr, nullptr, *m_clock);
    }

    void cleanup()
    {
        m_builder.reset();
        m_content.reset();
        m_rows.reset();
    }

    // The view shows the band from `top` (its rows built, as a pass builds them) after a step of
    // `distance` pixels.
    void showAt(int top, int distance)
    {
        m_content->setBand(top, bandHeight);
        m_content->column().layout();
        m_builder->viewMoved(distance, bandHeight);
        m_builder->schedule();
    }

    void stepOfLessThanTheView_buildsAheadAtOnce()
    {
        showAt(50'000, 0);
        const int band = m_rows->built;
        showAt(50'300, 300);
        QTRY_VERIFY(!m_builder->isBuilding());
        QVERIFY2(m_rows->built > band + 2 * aheadDistance / rowHeight,
                 qPrintable(QString::number(m_rows->built)));
    }

    void jump_buildsNothingAheadUntilTheViewRests()
    {
        showAt(50'000, 0);
        QTRY_VERIFY(!m_builder->isBuilding());
        const int before = m_rows->built;
        showAt(70'000, 20'000);
        const int band = m_rows->built - before;
        QVERIFY(band > 0);
        // However many turns go by: the clock stands still.
        TestSupport::runTurns(20);
        QCOMPARE(m_rows->built - before, band);
        QVERIFY(m_builder->isBuilding());
        // Another jump starts the rest again.
        m_clock->advance(TranscriptAheadBuilder::jumpRestMs - 1);
        showAt(90'000, 20'000);
        const int bands = m_rows->built;
        m_clock->advance(TranscriptAheadBuilder::jumpRestMs - 1);
        TestSupport::runTurns(20);
        QCOMPARE(m_rows->built, bands);
        m_clock->advance(1);
        QTRY_VERIFY(!m_builder->isBuilding());
        QVERIFY2(m_rows->built > bands + 2 * aheadDistance / rowHeight,
                 qPrintable(QString::number(m_rows->built)));
    }

    void shorterStepAfterAJump_endsTheRest()
    {
        showAt(50'000, 0);
        QTRY_VERIFY(!m_builder->isBuilding());
        showAt(70'000, 20'000);
        const int afterJump = m_rows->built;
        TestSupport::runTurns(5);
        QCOMPARE(m_rows->built, afterJump);
        // A wheel's step: the clock still stands still.
        showAt(70'060, 60);
        QTRY_VERIFY(!m_builder->isBuilding());
        QVERIFY2(m_rows->built > afterJump + 2 * aheadDistance / rowHeight,
                 qPrintable(QString::number(m_rows->built)));
    }

private:
    std::unique_ptr<FixedRows> m_rows;
    std::unique_ptr<TranscriptContentView> m_content;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<TranscriptAheadBuilder> m_builder;
};

QTEST_MAIN(TestTranscriptAheadBuilder)
#include "tst_transcriptaheadbuilder.moc"
