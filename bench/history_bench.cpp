// The recent-chats panel under load: 500 saved chats of 200 KB each are listed when the panel opens,
// then a 10 MB chat is reopened. A 5 ms timer ticks on the UI thread throughout; the longest gap
// between two ticks is how long the window froze. Each part is measured on its own, and until the
// window has settled (for the reopening: until the transcript stops adding widgets), so rows built
// bit by bit after the chat opened count too. The same work done on the UI thread runs beside it in
// the same process for the ratio. Closing the big chat afterwards is measured too, and counts among
// the stalls.
//
// Memory: the resident size after opening a realistic chat of 500 questions and 500 replies (each a
// few lines with a list, a link and a Python code block) and after reopening the 10 MB chat, each
// over the same window showing an empty chat, the 10 MB chat read twice: as it opens (its end on
// screen) and once the user has paged up through it to its first message; and what is left once the
// 10 MB chat is closed (from its end again), over what the process held before it was opened. The readings
// are the resident size as the system counts it: the bench gives nothing back to the system that the
// application would not.

#include "../tests/app/AppStoresFixture.h"
#include "EventWait.h"
#include "ResidentMemory.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"

#include "chat/ChatEngineLink.h"
#include "chat/ChatPaneState.h"
#include "chat/WorkspaceChatView.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/TranscriptReader.h"
#include "platform/HeapPolicy.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

class IdleLink final : public ChatEngineLink
{
public:
    SidecarState state() const override { return {}; }
    void sendUserMessage(ChatSession&, const QString&, const QString&,
                         const std::optional<KavriHostedRequest>&) override
    {}
    void cancelTurn(ChatSession&) override {}
    void approveToolCall(const QString&, const QString&) override {}
    void denyToolCall(const QString&, const QString&) override {}
    void listSkills(const QString&, QObject*, SkillsCallback) override {}
};

QByteArray transcript(qsizetype bytes, int seed)
{
    QByteArray data;
    const QByteArray reply(900, 'x');
    for (int turn = 0; data.size() < bytes; ++turn) {
        data += QStringLiteral(R"({"type":"user","message":{"content":"Question %1 of chat %2"}})")
                    .arg(turn)
                    .arg(seed)
                    .toUtf8() +
                '\n';
        data += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + reply + R"("}]}})" +
                '\n';
    }
    return data;
}

// 500 questions and 500 replies of a few lines with a list, a link and a Python code block (about
// 300 KB), as the engine writes them.
QByteArray realisticChat()
{
    QByteArray data;
    for (int turn = 0; turn < 500; ++turn) {
        data +=
            QStringLiteral(R"({"type":"user","message":{"content":"How do I read the file in step %1?"}})")
                .arg(turn)
                .toUtf8() +
            '\n';
        const QString reply =
            QStringLiteral(
                "Here is how to read it (step %1):\n\n- open the file with a context manager\n- read it line "
                "by "
                "line\n- close nothing by hand\n\nSee [the tutorial](https://docs.python.org/3/tutorial/"
                "inputoutput.html) for details.\n\n```python\nwith open(\"data-%1.txt\") as f:\n    for line "
                "in "
                "f:\n        print(line.rstrip())\n```\n\nThat prints every line without its newline.")
                .arg(turn);
        data += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + reply.toUtf8() +
                R"("}]}})" + '\n';
    }
    return data;
}

void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}

// How many rows the transcript has made: it stops changing once the chat's rows are all built. Rows
// are the transcript document's children from the moment they are made, each with its own children,
// so counting the rows is enough; counting every widget of a 20,000-row chat would take the bench
// longer than the turns it measures and starve the build it waits for.
int transcriptRowsMade(const TranscriptPane& pane)
{
    return int(pane.content()->children().size()) + (pane.isBuildingRows() ? 1 : 0);
}

using StallMeter::longestStallMs;

} // namespace

int main(int argc, char** argv)
{
    // As the application sets up its process.
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    const bool traceTurns = qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS");
    AppStoresFixture f;
    const Workspace workspace = f.addWorkspace(f.makeFolder(QStringLiteral("bench")));
    const QString chats = TranscriptReader::chatsDirectory(workspace);
    QDir().mkpath(chats);
    const QByteArray small = transcript(200 * 1024, 0);
    for (int i = 0; i < 500; ++i)
        write(QStringLiteral("%1/chat-%2.jsonl").arg(chats).arg(i), small);
    const QString bigPath = chats + QStringLiteral("/big.jsonl");
    write(bigPath, transcript(10 * 1024 * 1024, 1));
    const QString realisticPath = chats + QStringLiteral("/realistic.jsonl");
    write(realisticPath, realisticChat());
    std::printf("500 saved chats of 200 KB and one of 10 MB written\n");

    IdleLink link;
    ViewFlag resizing;
    WorkspaceChatView view(workspace, f.stores(), resizing, link);
    view.resize(1000, 700);
    view.show();
    if (!QTest::qWaitFor([&] { return f.sessions->loadedHistoryWorkspaces().contains(workspace.id); },
                         120000))
        qFatal("the first listing did not finish");

    const TranscriptPane* pane = view.transcript();
    if (!pane)
        qFatal("the chat has no transcript pane");
    // Waits until a chat opened from the history is shown and its transcript has settled.
    const auto openAndSettle = [&](const ChatHistoryEntry& entry) {
        view.openHistoryEntry(entry);
        if (!QTest::qWaitFor([&] { return !view.isOpeningHistoryEntry() && !pane->isBuildingRows(); }, 60000))
            qFatal("the chat did not open");
        QTest::qWait(500);
    };
    QTest::qWait(300);
    const double emptyChatMB = residentMB();
    ChatHistoryEntry realistic;
    realistic.sessionID = QStringLiteral("realistic");
    realistic.url = QUrl::fromLocalFile(realisticPath);
    openAndSettle(realistic);
    const double realisticMB = residentMB() - emptyChatMB;
    f.sessions->closeSession(realistic.sessionID, workspace);
    QTest::qWait(500);

    ChatHistoryEntry big;
    big.sessionID = QStringLiteral("big");
    big.url = QUrl::fromLocalFile(bigPath);

    // As built: the panel lists in the background, the chat is read in the background.
    app.record(traceTurns);
    const double offThread =
        longestStallMs([&] { view.state().setHistoryOpen(true); },
                       [&] { return f.sessions->loadingHistoryWorkspaces().isEmpty(); }, 200);
    for (const TurnTimingApplication::Turn& turn : app.longest(traceTurns ? 5 : 0))
        std::printf("  turn listing %.2f ms: %s\n", turn.ms, qPrintable(turn.what));
    app.record(false);
    // Done when the chat is open and the transcript has made no row for 300 ms (at most a minute).
    const double beforeOpenMB = residentMB();
    QElapsedTimer settle;
    int lastCount = -1;
    QElapsedTimer sinceChange;
    QElapsedTimer checked;
    app.record(traceTurns);
    const double reopenOff = longestStallMs(
        [&] {
            settle.start();
            view.openHistoryEntry(big);
        },
        [&] {
            if (view.isOpeningHistoryEntry())
                return settle.elapsed() > 60000;
            if (checked.isValid() && checked.elapsed() < 50)
                return false;
            checked.start();
            const int count = transcriptRowsMade(*pane);
            if (count != lastCount) {
                lastCount = count;
                sinceChange.start();
            }
            return sinceChange.elapsed() >= 300 || settle.elapsed() > 60000;
        });
    for (const TurnTimingApplication::Turn& turn : app.longest(traceTurns ? 5 : 0))
        std::printf("  turn reopening %.2f ms: %s\n", turn.ms, qPrintable(turn.what));
    app.record(false);
    const int rowsAfterReopening = pane->content()->column().builtCount();
    const int itemsAfterReopening = int(pane->items().size());
    const double bigMB = residentMB() - emptyChatMB;
    // The user pages up through the whole chat to its first message, each page built and painted.
    QElapsedTimer paging;
    paging.start();
    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    int pages = 0;
    for (int stuck = 0; bar->value() > 0 && stuck < 3 && paging.elapsed() < 600000; ++pages) {
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        EventWait::until([&] { return !pane->isBuildingRows() && !pane->isBuildingAhead(); }, 60000, 5);
        QCoreApplication::processEvents();
        pane->scrollArea()->viewport()->repaint();
        stuck = bar->value() == before ? stuck + 1 : 0;
    }
    QTest::qWait(500);
    const int rowsAtTop = pane->content()->column().builtCount();
    const double bigAtTopMB = residentMB() - emptyChatMB;
    std::printf("paged up %d pages to the top (%s) in %lld ms: %d rows built\n", pages,
                bar->value() == 0 ? "reached" : "NOT reached", static_cast<long long>(paging.elapsed()),
                rowsAtTop);
    // Back to the end (End), where the chat opened: the closing below is measured from there, as before.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EventWait::until([&] { return !pane->isBuildingRows() && !pane->isBuildingAhead(); }, 60000, 5);
    QTest::qWait(500);
    // Closing the chat: done once the transcript holds no more rows than the chat shown next and
    // has stopped deleting for 300 ms. Closed from inside an event, as a click closes it: what the
    // closing leaves to deleteLater then goes on the loop's next turn, as in the application. Closed
    // from main() itself, it would wait for the qWait below, outside the stall measured and after the
    // heap was trimmed.
    int lastMade = -1;
    QElapsedTimer sinceDeleted;
    app.record(traceTurns);
    const double closeOff = longestStallMs(
        [&] {
            QMetaObject::invokeMethod(
                &app, [&] { f.sessions->closeSession(big.sessionID, workspace); }, Qt::QueuedConnection);
        },
        [&] {
            const int made = transcriptRowsMade(*pane);
            if (made != lastMade) {
                lastMade = made;
                sinceDeleted.start();
            }
            return f.sessions->sessionWithID(big.sessionID) == nullptr && sinceDeleted.elapsed() >= 300;
        });
    for (const TurnTimingApplication::Turn& turn : app.longest(traceTurns ? 5 : 0))
        std::printf("  turn closing %.2f ms: %s\n", turn.ms, qPrintable(turn.what));
    app.record(false);
    QTest::qWait(300);
    const double afterCloseMB = residentMB() - beforeOpenMB;

    // The same on the UI thread: the listing, then reading the chat.
    const double listOn = longestStallMs(
        [&] { f.sessions->setHistory(workspace.id, TranscriptReader::listChatHistory(workspace)); },
        [] { return true; });
    const double readOn = longestStallMs(
        [&] {
            const QList<ChatMessage> messages = TranscriptReader::readTranscriptMessages(big.url);
            f.sessions->openSession(QStringLiteral("big-sync"), workspace, messages);
        },
        [] { return true; });
    // Set against the slower of the two: each is work the window once did in one go.
    const double onThread = std::max(listOn, readOn);

    const double asBuilt = std::max({offThread, reopenOff, closeOff});
    std::printf("transcript rows built after reopening: %d for %d items\n", rowsAfterReopening,
                itemsAfterReopening);
    std::printf("goal: mb rss_1000_messages_over_empty_chat <= 30\n");
    std::printf("goal: mb rss_10mb_chat_over_empty_chat <= 100 (also scrolled to the top)\n");
    std::printf("goal: mb rss_after_close_over_before_open <= 10\n");
    std::printf("goal: ms longest_stall <= 100 (no turn over 100 ms; closing the chat counted)\n");
    std::printf("longest stall, listing on the UI thread:    %.0f ms\n", listOn);
    std::printf("longest stall, reading on the UI thread:    %.0f ms\n", readOn);
    std::printf("ms longest_stall_open_history_500 %.0f\n", offThread);
    std::printf("ms longest_stall_reopen_10mb %.0f\n", reopenOff);
    std::printf("ms longest_stall_close_10mb %.0f\n", closeOff);
    std::printf("ms longest_stall %.0f\n", asBuilt);
    std::printf("mb rss_1000_messages_over_empty_chat %.1f\n", realisticMB);
    std::printf("mb rss_10mb_chat_over_empty_chat %.1f\n", bigMB);
    std::printf("mb rss_10mb_chat_scrolled_to_top_over_empty_chat %.1f\n", bigAtTopMB);
    std::printf("mb rss_after_close_over_before_open %.1f\n", afterCloseMB);
    std::printf("ratio longest_stall_vs_ui_thread_read %.3f\n", onThread > 0 ? asBuilt / onThread : 0.0);
    return 0;
}
