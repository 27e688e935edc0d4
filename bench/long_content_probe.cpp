// Long content in the whole application: the window, the chat's composer and the stand-in engine
// scripted to answer with what a runaway engine or a pasted blob sends. One case per run (so the peak
// memory is the case's own), under Xvfb (or offscreen) in a fresh HOME, as tests/support/run-test.sh
// gives one:
//
//   user-512k    a 512 KiB single word sent as a message
//   error-1m     an engine "error" of 1 MiB tied to the chat (error-8m, error-60m alike)
//   delta-60m    one "assistant_delta" of 60 MiB
//   reopen-1m    a saved chat holding a 1 MiB word, reopened from the history
//   tools-5000   5,000 "tool_call" messages in one turn, then the group opened and scrolled through
//   stray-8m     an "assistant_delta" of 8 MiB for a chat that is not open, before the reply: it is
//                decoded and dropped, so the figures are those of taking the message in, with no
//                row to lay out (stray-60m alike)
//   paste-50m    a 50 MB single word pasted into the composer (below what a message may carry)
//   xpaste-5m    the same, 5 MB, owned by another program on the X clipboard (xclip), as a paste from
//                another application comes (xpaste-50m alike, and xpaste-1k, which the owner sends in one
//                piece); needs xclip and an X display
//   deltas-1000x60k  a reply streamed as 1,000 deltas of one 60 K-character word each
//   tool-nested-1m   a tool call whose input is 1 MiB of JSON nested 256 deep; its group is then
//                opened and the time until its "Parameters" are shown is printed
//
// Run with an accessibility client on the bus (scripts/check-long-content.sh does) to see what
// assistive technology adds.
//
// A 5 ms timer ticks on the UI thread throughout; printed are the longest gap between its ticks (how
// long the window did not answer), the longest single event the loop delivered, and the peak resident
// size over the case (VmHWM, reset when the case starts) beside the size of the text.

#include "ResidentMemory.h"
#include "StallMeter.h"
#include "StandInScript.h"
#include "TurnTimingApplication.h"

#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "engine/TranscriptReader.h"
#include "platform/HeapPolicy.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"
#include "transcript/tools/ToolActivityGroupView.h"
#include "transcript/tools/ToolActivityRow.h"
#include "transcript/tools/ToolDataSection.h"
#include "transcript/tools/ToolDataText.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolGroupHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

using StandInScript::send;
using StandInScript::turnMessage;

// What the stand-in engine answers a user message with, for each case.
QJsonArray answerFor(const QString& which, qsizetype size)
{
    QJsonArray actions;
    const QString blob = QStringLiteral("${a*%1}").arg(size);
    if (which.startsWith(QLatin1String("error"))) {
        QJsonObject error = turnMessage(QStringLiteral("error"));
        error.insert("message", blob);
        actions.append(send(error));
        return actions;
    }
    if (which.startsWith(QLatin1String("stray"))) {
        QJsonObject stray = StandInScript::delta(blob);
        stray.insert("sessionId", QStringLiteral("a-chat-that-is-not-open"));
        actions.append(send(stray));
    }
    actions.append(send(turnMessage(QStringLiteral("assistant_start"))));
    if (which == QLatin1String("delta-60m")) {
        actions.append(send(StandInScript::delta(blob)));
    } else if (which == QLatin1String("deltas-1000x60k")) {
        for (int i = 0; i < 1000; ++i)
            actions.append(send(StandInScript::delta(QStringLiteral("${a*%1}").arg(60 * 1024))));
    } else if (which == QLatin1String("tool-nested-1m")) {
        const QString deep = QString(255, u'[') + QString(255, u']');
        QStringList copies;
        for (qsizetype length = 0; length < size; length += deep.size() + 1)
            copies.append(deep);
        QJsonObject call = turnMessage(QStringLiteral("tool_call"));
        call.insert("toolCallId", QStringLiteral("call-nested"));
        call.insert("tool", QStringLiteral("edit_file"));
        call.insert("input", QStringLiteral(R"({"path":"a.json","value":[%1]})").arg(copies.join(u',')));
        actions.append(send(call));
    } else if (which.startsWith(QLatin1String("tools"))) {
        for (int i = 0; i < size; ++i) {
            QJsonObject call = turnMessage(QStringLiteral("tool_call"));
            call.insert("toolCallId", QStringLiteral("call-%1").arg(i));
            call.insert("tool", QStringLiteral("bash"));
            call.insert("input", QStringLiteral("{\"command\":\"ls -la src/%1\"}").arg(i));
            actions.append(send(call));
        }
    } else {
        actions.append(send(StandInScript::delta(QStringLiteral("Noted."))));
    }
    actions.append(send(StandInScript::done()));
    return actions;
}

// A saved chat of one question holding a `size`-character word and a short reply, as the engine
// writes it.
void writeSavedChat(const QString& path, qsizetype size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(R"({"type":"user","message":{"content":")" + QByteArray(size, 'a') + "\"}}\n");
    file.write(R"({"type":"assistant","message":{"content":[{"type":"text","text":"Noted."}]}})"
               "\n");
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString which = args.size() > 1 ? args.at(1) : QStringLiteral("error-1m");
    const QHash<QString, qsizetype> sizes{
        {"user-512k", 512 * 1024},  {"error-1m", 1 << 20},    {"error-8m", 8 << 20},
        {"error-60m", 60 << 20},    {"delta-60m", 60 << 20},  {"reopen-1m", 1 << 20},
        {"tools-5000", 5000},       {"tools-500", 500},       {"stray-8m", 8 << 20},
        {"stray-60m", 60 << 20},    {"paste-50m", 50 << 20},  {"xpaste-5m", 5 << 20},
        {"xpaste-1k", 1024},        {"xpaste-50m", 50 << 20}, {"deltas-1000x60k", 1000 * 60 * 1024},
        {"tool-nested-1m", 1 << 20}};
    if (!sizes.contains(which))
        qFatal("unknown case %s", qPrintable(which));
    const qsizetype size = sizes.value(which);

    QTemporaryDir dir;
    QProcess xclip;
    const QString scriptPath = dir.filePath(QStringLiteral("script.json"));
    StandInScript::write(scriptPath, answerFor(which, size));
    qputenv("KAVRI_STANDIN_SCRIPT", scriptPath.toUtf8());

    auto kavri = std::make_unique<KavriApplication>();
    const AppStores& stores = kavri->stores();
    stores.apiKeys->setAnthropicAPIKey(QStringLiteral("dummy-key"));
    stores.sidecar->setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
    stores.sidecar->setLoginShell(QStringLiteral("/bin/true"));
    const QString folder = QDir::home().filePath(QStringLiteral("project"));
    QDir().mkpath(folder);
    const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
    kavri->mainWindow().resize(1200, 800);
    kavri->show();
    if (!QTest::qWaitForWindowExposed(&kavri->mainWindow()))
        qFatal("the window was not shown");
    stores.navigation->setSelection(WorkspaceNode{workspace.id, workspace.url});
    const auto chat = [&] { return kavri->mainWindow().contentView()->chatPane(); };
    const auto pane = [&]() -> TranscriptPane* {
        return chat() && chat()->workspaceChat() ? chat()->workspaceChat()->transcript() : nullptr;
    };
    const auto session = [&] { return stores.sessions->ensureCurrentSession(workspace); };
    if (!QTest::qWaitFor(
            [&] { return stores.sidecar->state().isConnected() && pane() && pane()->isVisible(); }, 30000))
        qFatal("the engine did not connect");
    QTest::qWait(300);

    const double before = statusMB("VmRSS:");
    resetPeakResident();
    app.record(true);
    double stall = 0;
    QElapsedTimer clock;
    const auto shown = [&](const QUuid& id) { return pane()->rowForID(id) && !pane()->isBuildingRows(); };
    if (which == QLatin1String("reopen-1m")) {
        const QString chats = TranscriptReader::chatsDirectory(workspace);
        QDir().mkpath(chats);
        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("saved");
        entry.url = QUrl::fromLocalFile(chats + QStringLiteral("/saved.jsonl"));
        writeSavedChat(entry.url.toLocalFile(), size);
        stall = StallMeter::longestStallMs(
            [&] {
                clock.start();
                chat()->workspaceChat()->openHistoryEntry(entry);
            },
            [&] {
                return clock.elapsed() > 120000 ||
                       (!chat()->workspaceChat()->isOpeningHistoryEntry() &&
                        session()->sessionID() == entry.sessionID && !session()->messages().isEmpty() &&
                        shown(session()->messages().first().id));
            },
            500);
    } else if (which.contains(QLatin1String("paste"))) {
        ComposerEdit* composer = chat()->composer();
        composer->setFocus();
        if (which.startsWith(u'x')) {
            // Another program owns the clipboard: Qt reads it from the X server when pasting.
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-i"), QStringLiteral("-quiet")});
            if (!xclip.waitForStarted())
                qFatal("xclip did not start");
            xclip.write(QByteArray(size, 'a'));
            while (xclip.bytesToWrite() > 0)
                xclip.waitForBytesWritten(1000);
            xclip.closeWriteChannel();
            // xclip takes the clipboard once it has read all of it.
            if (!QTest::qWaitFor(
                    [] {
                        const QMimeData* data = QApplication::clipboard()->mimeData();
                        return data && !data->formats().isEmpty();
                    },
                    30000))
                qFatal("xclip did not take the clipboard");
        } else {
            QApplication::clipboard()->setText(QString(size, u'a'));
        }
        stall = StallMeter::longestStallMs(
            [&] {
                clock.start();
                QTest::keyClick(composer, Qt::Key_V, Qt::ControlModifier);
            },
            [&] {
                return clock.elapsed() > 300000 ||
                       (!composer->isPasting() && composer->text().size() >= size);
            },
            500);
    } else {
        const QString text =
            which == QLatin1String("user-512k") ? QString(size, u'a') : QStringLiteral("Go on, please.");
        ComposerEdit* composer = chat()->composer();
        composer->setFocus();
        composer->replaceText(text);
        QCoreApplication::processEvents();
        stall = StallMeter::longestStallMs(
            [&] {
                clock.start();
                QTest::keyClick(composer, Qt::Key_Return);
            },
            [&] {
                if (clock.elapsed() > 300000)
                    return true;
                const QList<ChatMessage>& messages = session()->messages();
                static qint64 said = 0;
                if (clock.elapsed() - said > 5000) {
                    said = clock.elapsed();
                    std::fprintf(stderr, "  %lld s: %lld messages, turn %s\n",
                                 static_cast<long long>(said / 1000), static_cast<long long>(messages.size()),
                                 session()->turnStatus() == ChatTurnStatus::ready ? "ready" : "running");
                }
                if (messages.isEmpty() || session()->turnStatus() != ChatTurnStatus::ready)
                    return false;
                if (which.startsWith(QLatin1String("tools")) && messages.size() < size + 1)
                    return false;
                if (which.startsWith(QLatin1String("tool-")) && messages.size() < 2)
                    return false;
                const QList<TranscriptItem>& items = pane()->items();
                return !items.isEmpty() && shown(items.last().id);
            },
            500);
    }
    double openStall = 0;
    double parametersMs = 0;
    // The transcript's (last) group of tool calls.
    const auto toolGroup = [&] {
        ToolActivityGroupView* group = nullptr;
        for (const TranscriptItem& item : pane()->items())
            if (item.kind == TranscriptItem::Kind::toolGroup)
                group = qobject_cast<ToolActivityGroupView*>(pane()->rowForID(item.id));
        if (!group)
            qFatal("no tool group");
        return group;
    };
    if (which.startsWith(QLatin1String("tool-"))) {
        // The user opens the group; the call's row shows its "Parameters" once they are laid out.
        ToolActivityGroupView* group = toolGroup();
        QElapsedTimer opened;
        ToolActivityRow* row = nullptr;
        openStall = StallMeter::longestStallMs(
            [&] {
                opened.start();
                if (!group->isExpanded())
                    QTest::mouseClick(group->header(), Qt::LeftButton);
            },
            [&] {
                row = group->rowForCall(QStringLiteral("call-nested"));
                if (opened.elapsed() > 120000)
                    return true;
                if (!row || group->isBuildingRows() || row->details()->isLayingOutParameters())
                    return false;
                parametersMs = double(opened.elapsed());
                return true;
            },
            500);
        if (!row)
            qFatal("no row for the call");
        const ToolDataSection* parameters = row->details()->parametersSection();
        std::printf("parameters shown after %.0f ms: %lld characters, %d lines shown, first line: %s\n",
                    parametersMs, static_cast<long long>(parameters->text().size()),
                    parameters->textView()->lineCount(), qPrintable(parameters->text().section(u'\n', 0, 0)));
    }
    if (which.startsWith(QLatin1String("tools"))) {
        // The user opens the group and scrolls through it, a screenful per 60 Hz frame.
        ToolActivityGroupView* group = toolGroup();
        QScrollBar* bar = pane()->scrollArea()->verticalScrollBar();
        openStall = StallMeter::longestStallMs(
            [&] {
                if (!group->isExpanded())
                    QTest::mouseClick(group->header(), Qt::LeftButton);
            },
            [&] { return !group->isBuildingRows(); }, 200);
        int steps = 0;
        int stuck = 0;
        const double scrollStall = StallMeter::longestStallMs(
            [&] { bar->setValue(0); },
            [&] {
                // To the end, a screenful per frame (the end moves on as rows are measured).
                if (bar->value() >= bar->maximum() || stuck >= 5 || ++steps > 5000)
                    return true;
                const int before = bar->value();
                bar->setValue(bar->value() + pane()->scrollArea()->viewport()->height());
                QTest::qWait(16);
                stuck = bar->value() == before ? stuck + 1 : 0;
                return false;
            },
            200);
        std::printf("group of %lld rows opened; %lld px scrolled through\n",
                    static_cast<long long>(group->rowWidgets().size()),
                    static_cast<long long>(bar->maximum()));
        openStall = std::max(openStall, scrollStall);
    }
    app.record(false);
    const double peak = statusMB("VmHWM:");
    for (const TurnTimingApplication::Turn& turn : app.longest(3))
        std::printf("  turn %.1f ms: %s\n", turn.ms, qPrintable(turn.what));
    const double longestTurn = app.longest(1).isEmpty() ? 0 : app.longest(1).first().ms;
    const QString name = QString(which).replace(u'-', u'_');
    std::printf("%s: %lld characters, done in %lld ms, %lld messages\n", qPrintable(which),
                static_cast<long long>(size), static_cast<long long>(clock.elapsed()),
                static_cast<long long>(session()->messages().size()));
    if (xclip.state() == QProcess::Running) {
        // Where the paste's stall goes: the part that is Qt fetching the text from the other program,
        // once more after the figures' readings.
        QElapsedTimer fetch;
        fetch.start();
        const qsizetype fetched = QApplication::clipboard()->mimeData()->text().size();
        std::printf("fetching the %lld characters from the other program alone: %.0f ms\n",
                    static_cast<long long>(fetched), double(fetch.nsecsElapsed()) / 1e6);
    }
    if (which.contains(QLatin1String("paste")))
        std::printf("goal: ms longest_stall_%s <= 100\n", qPrintable(name));
    if (which.startsWith(QLatin1String("tools")))
        std::printf("ms longest_stall_%s_open_and_scroll %.0f\n", qPrintable(name), openStall);
    if (which.startsWith(QLatin1String("tool-")))
        std::printf("ms longest_stall_%s_open %.0f\n", qPrintable(name), openStall);
    std::printf("ms longest_stall_%s %.0f\n", qPrintable(name), stall);
    std::printf("ms longest_turn_%s %.0f\n", qPrintable(name), longestTurn);
    std::printf("mb peak_rss_over_before_%s %.0f\n", qPrintable(name), peak - before);
    std::printf("mb text_utf16_%s %.1f\n", qPrintable(name), double(size) * 2 / (1024.0 * 1024.0));
    kavri.reset();
    return 0;
}
