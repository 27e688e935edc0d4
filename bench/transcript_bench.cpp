// The transcript pane's cost per streamed delta and per scroll step, through the real pane with the
// submitted message pinned, for a chat of 10 and of 1,000 earlier rows. Each delta is timed from the
// session's change to the repainted pane (sync, layout, paint); each scroll step from the offset
// change to the repainted pane. Flat costs keep the ratios near 1. Run offscreen.

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "transcript/TranscriptPane.h"
#include "transcript/TranscriptScrollArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0;
}

double percentile(std::vector<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))]);
}

// A shown pane over a session holding `rows` earlier messages (users' questions and multi-line
// replies, taking turns).
struct PaneRig
{
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<TranscriptPane> pane;
    ChatSession* session = nullptr;

    explicit PaneRig(int rows, int replyParagraphs = 1)
    {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings.ini")));
        sessions = std::make_unique<SessionManager>(*settings);
        const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(dir.path()));
        pane = std::make_unique<TranscriptPane>(sessions.get(), [] { return true; });
        pane->resize(900, 760);
        pane->setWorkspace(workspace);
        pane->show();
        session = pane->session();
        QList<ChatMessage> messages;
        for (int i = 0; i < rows; ++i) {
            if (i % 2 == 0)
                messages << ChatMessage::make(ChatMessage::Role::user, QStringLiteral("Question number %1?").arg(i));
            else
                messages << ChatMessage::make(
                    ChatMessage::Role::assistant,
                    QStringLiteral("Reply %1. It runs over a few lines so that every row wraps like a real "
                                   "answer would, with a second sentence for good measure.\n\nAnd another "
                                   "paragraph.")
                        .arg(i)
                        .repeated(replyParagraphs));
        }
        session->setMessages(messages);
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            pane->sync();
        }
    }
};

// Nanoseconds per delta, the submitted message pinned while the reply streams below it.
std::vector<qint64> pinnedDeltaCosts(int rows, int deltas)
{
    PaneRig rig(rows);
    const QString turn = QStringLiteral("bench-turn");
    rig.pane->armPinForSubmit();
    rig.session->beginTurn(QStringLiteral("Please write a long answer."), turn);
    rig.settle();
    rig.session->appendAssistantDelta(QStringLiteral("Sure. "), turn);
    rig.settle();
    std::vector<qint64> costs;
    costs.reserve(deltas);
    QElapsedTimer timer;
    for (int i = 0; i < deltas; ++i) {
        const QString text = i % 12 == 11 ? QStringLiteral("end of a sentence.\n\n")
                                          : QStringLiteral("some streamed words ");
        timer.start();
        rig.session->appendAssistantDelta(text, turn);
        rig.pane->sync();
        QCoreApplication::processEvents();
        rig.pane->repaint();
        costs.push_back(timer.nsecsElapsed());
    }
    if (!rig.pane->pinModel().pinnedMessageID)
        std::fprintf(stderr, "warning: the submitted message was not pinned (%d rows)\n", rows);
    return costs;
}

// Nanoseconds per step, scrolling the whole transcript from its top to its bottom in 100 steps; with
// `passes` 2, the second trip (rows already painted once) is timed instead of the first.
std::vector<qint64> scrollStepCosts(int rows, int passes = 1)
{
    // Replies long enough that even 10 rows scroll.
    PaneRig rig(rows, 6);
    QScrollBar* bar = rig.pane->scrollArea()->verticalScrollBar();
    bar->setValue(0);
    rig.settle();
    std::vector<qint64> costs;
    QElapsedTimer timer;
    for (int pass = 1; pass < passes; ++pass) {
        for (int step = 1; step <= 100; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / 100));
            QCoreApplication::processEvents();
            rig.pane->repaint();
        }
        bar->setValue(0);
        rig.settle();
    }
    for (int step = 1; step <= 100; ++step) {
        timer.start();
        bar->setValue(int(qint64(bar->maximum()) * step / 100));
        QCoreApplication::processEvents();
        rig.pane->repaint();
        costs.push_back(timer.nsecsElapsed());
    }
    return costs;
}

void transcriptScrollFigures()
{
    constexpr int deltas = 400;
    // Warm-up: fonts, glyph caches and style resources.
    pinnedDeltaCosts(10, 50);

    const std::vector<qint64> small = pinnedDeltaCosts(10, deltas);
    const std::vector<qint64> large = pinnedDeltaCosts(1000, deltas);
    const std::vector<qint64> scrollSmall = scrollStepCosts(10);
    const std::vector<qint64> scrollLarge = scrollStepCosts(1000);
    const std::vector<qint64> scrollLargeAgain = scrollStepCosts(1000, 2);

    const double first100 = median({large.begin(), large.begin() + 100});
    const double last100 = median({large.end() - 100, large.end()});
    std::printf("pinned delta, 10 rows:      median %.1f us\n", median(small) / 1000);
    std::printf("pinned delta, 1000 rows:    median %.1f us, first 100 %.1f us, last 100 %.1f us\n",
                median(large) / 1000, first100 / 1000, last100 / 1000);
    std::printf("scroll step, 10 rows:       median %.1f us\n", median(scrollSmall) / 1000);
    std::printf("scroll step, 1000 rows:     median %.1f us (second trip %.1f us)\n", median(scrollLarge) / 1000,
                median(scrollLargeAgain) / 1000);
    std::printf("ratio per_delta_1000_vs_10_rows %.2f\n", median(large) / median(small));
    std::printf("ratio last100_vs_first100_deltas %.2f\n", last100 / first100);
    std::printf("ratio scroll_step_1000_vs_10_rows %.2f\n", median(scrollLarge) / median(scrollSmall));
    std::printf("ms p95_per_delta_1000_rows %.3f\n", percentile(large, 0.95) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    transcriptScrollFigures();
    return 0;
}
