// A message sent right after a long saved chat is opened, in the whole application: the chat is
// opened from the recent-chats panel by a click (read off the UI thread, its older rows taken in over
// the turns that follow), and a message typed before is sent with Return at a chosen moment. Every
// frame the transcript paints is recorded: the scroll offset, its range and where the sent message's
// row is in the viewport. Once the sent message has a row, every frame should show it; a frame that
// shows content far above it is a frame before the pin. Run under Xvfb (real xcb) in a fresh HOME, as
// tests/support/run-test.sh gives one:
//
//   long_chat_pin_probe EXCHANGES WHEN
//
//   WHEN  opened   Return in the turn the chat is opened (its transcript has not had a pass yet)
//         turnsN   N event-loop turns after it is opened (zero-timers chained)
//         msN      N ms after it is opened
//
// Prints the frames after Return, `frames_before_pin N` (frames before the pin was placed at its line
// that did not show the sent message: content far above it) and `frames_off_pin N` (all frames after
// Return that did not show it). Both are 0 when all is well.

#include "ResidentMemory.h"
#include "StandInScript.h"

#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryListModel.h"
#include "chat/history/ChatHistoryPanel.h"
#include "chat/history/HistoryButton.h"
#include "chat/tabs/ChatTabsBar.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "engine/TranscriptReader.h"
#include "platform/HeapPolicy.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using StandInScript::send;
using StandInScript::turnMessage;

QJsonArray answer()
{
    return {send(turnMessage(QStringLiteral("assistant_start"))),
            send(StandInScript::delta(QStringLiteral("Here is the answer, in a few words."))),
            send(StandInScript::done())};
}

// Questions and replies of a few lines with a list, a link and a code block, as the engine writes
// them.
void writeSavedChat(const QString& path, int exchanges)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int turn = 0; turn < exchanges; ++turn) {
        file.write(
            QStringLiteral(R"({"type":"user","message":{"content":"How do I read the file in step %1?"}})")
                .arg(turn)
                .toUtf8() +
            '\n');
        const QString reply =
            QStringLiteral(
                "Here is how to read it (step %1):\n\n- open the file with a context manager\n- read it "
                "line by line\n- close nothing by hand\n\nSee [the tutorial](https://docs.python.org/3/"
                "tutorial/inputoutput.html) for details.\n\n```python\nwith open(\"data-%1.txt\") as f:\n"
                "    for line in f:\n        print(line.rstrip())\n```\n\nThat prints every line without "
                "its newline.")
                .arg(turn);
        QJsonObject text{{"type", "text"}, {"text", reply}};
        QJsonObject message{{"content", QJsonArray{text}}};
        file.write(QJsonDocument(QJsonObject{{"type", "assistant"}, {"message", message}})
                       .toJson(QJsonDocument::Compact) +
                   '\n');
    }
}

struct Frame
{
    qint64 ms = 0;
    int offset = 0;
    int max = 0;
    int viewportHeight = 0;
    std::optional<int> sentY; // the sent row's top in the viewport
    bool building = false;
    bool pinned = false;
    bool placed = false; // the pin holds the view at its line
};

// Records the transcript's state once per frame in which its viewport or document paints.
class FrameRecorder final : public QObject
{
public:
    std::function<Frame()> snapshot;
    QList<Frame> frames;
    QWidget* window = nullptr;
    QWidget* viewport = nullptr;
    QWidget* document = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched == window)
            ++m_sequence;
        else if (event->type() == QEvent::Paint && (watched == viewport || watched == document) &&
                 m_sequence != m_recorded && snapshot) {
            m_recorded = m_sequence;
            frames.append(snapshot());
        }
        return false;
    }

private:
    qint64 m_sequence = 0;
    qint64 m_recorded = -1;
};

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::apply();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int exchanges = args.size() > 1 ? args.at(1).toInt() : 2000;
    const QString when = args.size() > 2 ? args.at(2) : QStringLiteral("opened");

    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("script.json"));
    StandInScript::write(scriptPath, answer());
    qputenv("KAVRI_STANDIN_SCRIPT", scriptPath.toUtf8());

    auto kavri = std::make_unique<KavriApplication>();
    const AppStores& stores = kavri->stores();
    stores.apiKeys->setAnthropicAPIKey(QStringLiteral("dummy-key"));
    stores.sidecar->setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
    stores.sidecar->setLoginShell(QStringLiteral("/bin/true"));
    const QString folder = QDir::home().filePath(QStringLiteral("project"));
    QDir().mkpath(folder);
    const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
    const QString chats = TranscriptReader::chatsDirectory(workspace);
    QDir().mkpath(chats);
    writeSavedChat(chats + QStringLiteral("/saved.jsonl"), exchanges);

    MainWindow& window = kavri->mainWindow();
    window.resize(1400, 900);
    kavri->show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not shown");
    stores.navigation->setSelection(WorkspaceNode{workspace.id, workspace.url});
    const auto chat = [&] { return window.contentView()->chatPane(); };
    const auto view = [&]() -> WorkspaceChatView* { return chat() ? chat()->workspaceChat() : nullptr; };
    const auto pane = [&]() -> TranscriptPane* { return view() ? view()->transcript() : nullptr; };
    const auto session = [&] { return stores.sessions->ensureCurrentSession(workspace); };
    if (!QTest::qWaitFor(
            [&] {
                return stores.sidecar->state().isConnected() && pane() && pane()->isVisible() &&
                       stores.sessions->loadedHistoryWorkspaces().contains(workspace.id);
            },
            30000))
        qFatal("the engine did not connect or the saved chats were not listed");
    QTest::qWait(300);

    // The message is typed first; the draft stays with the chat pane when the tab changes.
    ComposerEdit* composer = view()->composer();
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("And now the next step?"));
    QCoreApplication::processEvents();

    // Opened as the user does: the history button, then the chat's row.
    QTest::mouseClick(view()->tabsBar()->historyButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return view()->historyPanel() && view()->historyPanel()->isVisible(); }, 5000))
        qFatal("the recent-chats panel did not open");
    ChatHistoryList* list = view()->historyPanel()->list();
    if (!QTest::qWaitFor([&] { return list->historyModel()->rowOf(QStringLiteral("saved")) >= 0; }, 5000))
        qFatal("the saved chat is not listed");
    QTest::qWait(400); // the panel's entrance
    const QModelIndex index = list->model()->index(list->historyModel()->rowOf(QStringLiteral("saved")), 0);
    list->scrollTo(index);

    QElapsedTimer clock;
    bool sent = false;
    std::optional<QUuid> sentID;
    FrameRecorder recorder;
    recorder.window = &window;
    recorder.snapshot = [&] {
        Frame f;
        f.ms = sent ? clock.elapsed() : -1;
        TranscriptPane* p = pane();
        const QScrollBar* bar = p->scrollArea()->verticalScrollBar();
        f.offset = bar->value();
        f.max = bar->maximum();
        f.viewportHeight = p->scrollArea()->viewport()->height();
        if (sentID)
            if (const std::optional<int> top = p->rowTop(*sentID))
                f.sentY = *top - f.offset;
        f.building = p->isBuildingRows();
        f.pinned = p->pinModel().pinnedMessageID().has_value();
        f.placed = p->scrollArea()->controller().shouldMaintainPinnedOffset();
        return f;
    };
    recorder.viewport = pane()->scrollArea()->viewport();
    recorder.document = pane()->scrollArea()->document();
    app.installEventFilter(&recorder);
    int sentFrom = -1;

    const auto pressReturn = [&] {
        if (sent)
            return;
        sent = true;
        sentFrom = int(recorder.frames.size());
        clock.start();
        std::printf("Return at: %lld messages, rows building %d, offset %d of %d\n",
                    static_cast<long long>(session()->messages().size()), int(pane()->isBuildingRows()),
                    pane()->scrollArea()->verticalScrollBar()->value(),
                    pane()->scrollArea()->verticalScrollBar()->maximum());
        QTest::keyClick(view()->composer(), Qt::Key_Return);
        for (int i = int(session()->messages().size()) - 1; i >= 0; --i) {
            if (session()->messages().at(i).role == ChatMessage::Role::user) {
                sentID = session()->messages().at(i).id;
                break;
            }
        }
        if (!sentID)
            std::printf("the message was not appended in the turn of Return\n");
    };
    std::function<void(int)> afterTurns = [&](int left) {
        if (left <= 0) {
            pressReturn();
            return;
        }
        QTimer::singleShot(0, &app, [&, left] { afterTurns(left - 1); });
    };
    QObject::connect(stores.sessions, &SessionManager::historyEntryOpened, &app, [&] {
        if (when == QLatin1String("opened"))
            pressReturn();
        else if (when.startsWith(QLatin1String("turns")))
            afterTurns(when.mid(5).toInt());
        else if (when.startsWith(QLatin1String("ms")))
            QTimer::singleShot(when.mid(2).toInt(), &app, pressReturn);
        else
            qFatal("unknown moment %s", qPrintable(when));
    });

    QElapsedTimer opening;
    opening.start();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    if (!QTest::qWaitFor([&] { return sent; }, 60000))
        qFatal("the chat did not open");
    const qint64 openMs = opening.elapsed() - clock.elapsed();
    if (!QTest::qWaitFor(
            [&] {
                return !pane()->isBuildingRows() && pane()->pinModel().pinnedMessageID() &&
                       session()->turnStatus() == ChatTurnStatus::ready;
            },
            60000))
        std::printf("not settled: rows building %d, pinned %d\n", int(pane()->isBuildingRows()),
                    int(pane()->pinModel().pinnedMessageID().has_value()));
    QTest::qWait(500);
    app.removeEventFilter(&recorder);

    std::printf("%d exchanges, Return %s (chat read in %lld ms), %lld messages\n", exchanges,
                qPrintable(when), static_cast<long long>(openMs),
                static_cast<long long>(session()->messages().size()));
    int before = 0;
    int off = 0;
    int placedAt = -1;
    for (int i = std::max(0, sentFrom - 3); i < recorder.frames.size(); ++i) {
        const Frame& f = recorder.frames.at(i);
        const bool afterReturn = i >= sentFrom;
        // Before the sent message has a row the end must be shown (it is the last there is).
        const bool inView = f.sentY ? *f.sentY >= 0 && *f.sentY < f.viewportHeight : f.offset == f.max;
        const bool bad = afterReturn && !inView;
        if (afterReturn && f.placed && placedAt < 0)
            placedAt = i - sentFrom;
        if (bad) {
            ++off;
            if (placedAt < 0)
                ++before;
        }
        if (i < sentFrom + 40 || bad)
            std::printf("  frame %3d %s%5lld ms: offset %7d of %7d (%+8d from the end), sent row %s, "
                        "rows building %d, pinned %d, placed %d%s\n",
                        i - sentFrom, afterReturn ? "" : "(before) ", static_cast<long long>(f.ms), f.offset,
                        f.max, f.offset - f.max,
                        f.sentY ? qPrintable(QStringLiteral("at %1 in view").arg(*f.sentY)) : "none",
                        int(f.building), int(f.pinned), int(f.placed),
                        bad ? "  <-- sent message not in view" : "");
    }
    std::printf("pin placed at frame %d\n", placedAt);
    std::printf("frames recorded after Return %lld\n",
                static_cast<long long>(recorder.frames.size() - sentFrom));
    std::printf("frames_before_pin %d\n", before);
    std::printf("frames_off_pin %d\n", off);
    kavri.reset();
    return 0;
}
