// The recent-chats panel under load: 500 saved chats of 200 KB each are listed when the panel opens,
// then a 10 MB chat is reopened. A 5 ms timer ticks on the UI thread throughout; the longest gap
// between two ticks is how long the window froze. Each part is measured on its own, and until the
// window has settled (for the reopening: until the transcript stops adding widgets), so rows built
// bit by bit after the chat opened count too. The same work done on the UI thread runs beside it in
// the same process for the ratio. Closing the big chat afterwards is measured too (its own figure).

#include "../tests/app/AppStoresFixture.h"
#include "StallMeter.h"

#include "chat/ChatEngineLink.h"
#include "chat/ChatPaneState.h"
#include "chat/ChatTranscriptSlot.h"
#include "chat/WorkspaceChatView.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/TranscriptReader.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

class IdleLink final : public ChatEngineLink
{
public:
    SidecarState state() const override { return {}; }
    void sendUserMessage(ChatSession&, const QString&, const QString&, const std::optional<KavriHostedRequest>&) override {}
    void cancelTurn(ChatSession&) override {}
    void approveToolCall(const QString&, const QString&) override {}
    void denyToolCall(const QString&, const QString&) override {}
};

QByteArray transcript(qsizetype bytes, int seed)
{
    QByteArray data;
    const QByteArray reply(900, 'x');
    for (int turn = 0; data.size() < bytes; ++turn) {
        data += QStringLiteral(R"({"type":"user","message":{"content":"Question %1 of chat %2"}})").arg(turn).arg(seed).toUtf8() + '\n';
        data += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + reply + R"("}]}})" + '\n';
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
    QApplication app(argc, argv);
    AppStoresFixture f;
    const Workspace workspace = f.addWorkspace(f.makeFolder(QStringLiteral("bench")));
    const QString chats = TranscriptReader::chatsDirectory(workspace);
    QDir().mkpath(chats);
    const QByteArray small = transcript(200 * 1024, 0);
    for (int i = 0; i < 500; ++i)
        write(QStringLiteral("%1/chat-%2.jsonl").arg(chats).arg(i), small);
    const QString bigPath = chats + QStringLiteral("/big.jsonl");
    write(bigPath, transcript(10 * 1024 * 1024, 1));
    std::printf("500 saved chats of 200 KB and one of 10 MB written\n");

    IdleLink link;
    ViewFlag resizing;
    WorkspaceChatView view(workspace, AppActions{}, f.stores(), resizing, link);
    view.resize(1000, 700);
    view.show();
    if (!QTest::qWaitFor([&] { return f.sessions->loadedHistoryWorkspaces().contains(workspace.id); }, 120000))
        qFatal("the first listing did not finish");

    ChatHistoryEntry big;
    big.sessionID = QStringLiteral("big");
    big.url = QUrl::fromLocalFile(bigPath);

    // As built: the panel lists in the background, the chat is read in the background.
    const double offThread = longestStallMs(
        [&] { view.state().setHistoryOpen(true); },
        [&] { return f.sessions->loadingHistoryWorkspaces().isEmpty(); }, 200);
    // Done when the chat is open and the transcript has made no row for 300 ms (at most a minute).
    const TranscriptPane* pane = view.transcript()->findChild<TranscriptPane*>();
    if (!pane)
        qFatal("the chat has no transcript pane");
    QElapsedTimer settle;
    int lastCount = -1;
    QElapsedTimer sinceChange;
    QElapsedTimer checked;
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
    const int rowsAfterReopening = pane->content()->rowCount();
    const int itemsAfterReopening = int(pane->items().size());
    // Closing the chat: done once the transcript holds no more rows than the chat shown next and
    // has stopped deleting for 300 ms.
    int lastMade = -1;
    QElapsedTimer sinceDeleted;
    const double closeOff = longestStallMs([&] { f.sessions->closeSession(big.sessionID, workspace); },
                                           [&] {
                                               const int made = transcriptRowsMade(*pane);
                                               if (made != lastMade) {
                                                   lastMade = made;
                                                   sinceDeleted.start();
                                               }
                                               return sinceDeleted.elapsed() >= 300;
                                           });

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
    const double onThread = listOn + readOn;

    const double asBuilt = std::max(offThread, reopenOff);
    std::printf("transcript rows after reopening: %d of %d\n", rowsAfterReopening, itemsAfterReopening);
    std::printf("longest stall, listing on the UI thread:    %.0f ms\n", listOn);
    std::printf("longest stall, reading on the UI thread:    %.0f ms\n", readOn);
    std::printf("ms longest_stall_open_history_500 %.0f\n", offThread);
    std::printf("ms longest_stall_reopen_10mb %.0f\n", reopenOff);
    std::printf("ms longest_stall_close_10mb %.0f\n", closeOff);
    std::printf("ms longest_stall %.0f\n", asBuilt);
    std::printf("ratio longest_stall_vs_ui_thread_read %.3f\n", onThread > 0 ? asBuilt / onThread : 0.0);
    return 0;
}
