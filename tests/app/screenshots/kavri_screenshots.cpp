// Takes the window's screenshots for review: run under Xvfb through scripts/screenshots.sh, which gives
// it a fresh home folder. The whole application runs as main() makes it, with the stand-in engine, a
// sample workspace and a selected file; the shots land in the folder given as the only argument.
//
//   light.png      three panes, light appearance, engine badge "Engine ready"
//   dark.png       the same in the dark appearance
//   shortcuts.png  the keyboard shortcuts panel over the panes
//   sheet.png      the new-workspace sheet over the window
//   popover.png    the account popover above the sidebar's "Settings" button
//   popover-dark.png  the same in the dark appearance
//   settings.png   the settings screen in place of the panes
//   settings-keys[-dark].png, settings-advanced[-dark].png   own keys, and the advanced tab
//   settings-keys-opened-dark.png   own keys on a screen opened while dark
//   chat-*-light.png / chat-*-dark.png   the chat pane's states: ready with a draft, streaming (stop),
//                  cancelling, the model picker open, each composer notice, a reply interrupted by
//                  its engine, a tool call waiting for approval, then stopped, and a draft holding
//                  a line too long to lay out (held-line)
//   tabs-{1,3,10}-*.png   one, three and ten chat tabs (ten scrolled to the middle: both edges fade)
//   history-*.png  the recent-chats panel with chats from today, yesterday and earlier
//   chat-long-{end,middle,top}-*.png   a saved chat of 1,000 turns reopened, at its end, middle and top
//   chat-long-tools-{open,back}-*.png   a tool group there opened, then after scrolling to the top and back
//   welcome-*.png, welcome-collapsed-*.png   no workspace selected, with the sidebar shown and hidden
//   keys-*-{light,dark}.png   from the keyboard: the focused welcome link, the focused "1 tool call"
//                  header, the sidebar row's and the recent chat's menus opened by Shift+F10, the
//                  restore notice with its focused button, the settings' content area focused on
//                  opening, and "Back to app" focused across a live switch from light to dark
//   preview-log-large.png   a 150,000-line log while it goes into the editor; -end[-dark].png at its end
//   preview-code-large.png  a 60,000-line Python file, coloured as it goes in; -end[-dark].png at its end
//   preview-json-nested-*.png  a megabyte of JSON nested 256 deep, its deep levels kept on one line
//   chat-tool-nested-*.png  a tool call whose input is such JSON, its group opened
//   preview-long-name[-editing][-dark].png   a file whose name is longer than the header, shown, edited
//   preview-folder-table[-dark].png   its folder as a table, long names beside the date and kind
#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "app/NewWorkspaceSheet.h"
#include "chat/ChatPaneState.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ComposerNotice.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryPanel.h"
#include "chat/tabs/ChatTabStrip.h"
#include "chat/tabs/ChatTabsBar.h"
#include "components/ViewFlag.h"
#include "engine/ChatHistoryEntry.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "engine/TranscriptReader.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "preview/PreviewEditControls.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/MarkdownView.h"
#include "preview/editor/RecoveryNotice.h"
#include "preview/folder/FolderModePicker.h"
#include "preview/folder/FolderViewMode.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/FocusRing.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"
#include "transcript/tools/ToolActivityGroupView.h"
#include "transcript/tools/ToolActivityRow.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolGroupHeader.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <cstdio>

namespace {

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

// A README-like section: heading, prose, a list, a table, code and a quote.
QString markdownSection(int i)
{
    return QStringLiteral(
               "## Section %1\n\nThis paragraph has *emphasis*, **strong text**, `inline code` and a "
               "[link](https://example.com/%1). It goes on for a while so that it wraps over several "
               "lines in a normal column width.\n\n- first item\n- second item with `code`\n  - nested "
               "item\n- [x] a task\n\n| Name | Value | Notes |\n|:-----|------:|-------|\n| alpha | %1 | "
               "fine |\n| beta | %2 | *ok* |\n\n```python\ndef f(x):\n    return x * %1  # double\n```"
               "\n\n> A quote with **bold** words.\n\n")
        .arg(i)
        .arg(i * 2);
}

bool shoot(const QString& path)
{
    QTest::qWait(400);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = screen.copy(0, 0, 1776, 940).save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// The chat pane's states, each in light and dark. Notices that need a hosted deployment are shown
// as they would be drawn.
bool shootChatStates(const AppStores& stores, ContentView* content, const Workspace& workspace,
                     const QString& out)
{
    WorkspaceChatView* chat = content->chatPane()->workspaceChat();
    if (!chat)
        return false;
    bool ok = true;
    const auto both = [&](const QString& name) {
        for (const char* appearance : {"light", "dark"}) {
            stores.settings->setValue(SettingsKeys::appearancePreference, QString::fromLatin1(appearance));
            ok = shoot(out + QStringLiteral("/chat-%1-%2.png").arg(name, QString::fromLatin1(appearance))) &&
                 ok;
        }
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    };
    stores.apiKeys->setAnthropicAPIKey(QStringLiteral("shot-key"));
    ChatSession* session = stores.sessions->ensureCurrentSession(workspace);
    chat->state().setDraft(QStringLiteral("Summarise what the README says about building"));
    QTest::keyClick(chat->composer(), Qt::Key_Return);
    waitFor([&] { return session->turnStatus() == ChatTurnStatus::ready && session->messages().size() >= 2; },
            15000);
    chat->state().setDraft(QStringLiteral("Now add a short section on running the tests"));
    both(QStringLiteral("ready"));

    session->beginTurn(QStringLiteral("Now add a short section on running the tests"),
                       QStringLiteral("shot"));
    chat->state().setDraft(QString());
    session->beginStreaming(QStringLiteral("shot"));
    session->appendAssistantDelta(QStringLiteral("Reading README.md to find where the build steps"),
                                  QStringLiteral("shot"));
    both(QStringLiteral("streaming"));
    session->beginCancel();
    both(QStringLiteral("cancelling"));
    session->finishTurn(QStringLiteral("shot"));

    // A reply cut short by its engine going away, and a stop while a tool call waited for approval.
    session->beginTurn(QStringLiteral("Run the tests and fix what fails"), QStringLiteral("cut"));
    session->applyToolCall(QStringLiteral("shot-call"), QStringLiteral("bash"),
                           QStringLiteral("{\"command\":\"ctest -j4\"}"), QStringLiteral("awaiting_approval"),
                           std::nullopt, QStringLiteral("cut"));
    session->appendAssistantDelta(QStringLiteral("Running the suite first, then I will look at"),
                                  QStringLiteral("cut"));
    session->interruptTurn();
    both(QStringLiteral("interrupted"));
    session->beginTurn(QStringLiteral("Delete the build folder"), QStringLiteral("stop"));
    session->applyToolCall(QStringLiteral("shot-call-2"), QStringLiteral("bash"),
                           QStringLiteral("{\"command\":\"rm -rf build\"}"),
                           QStringLiteral("awaiting_approval"), std::nullopt, QStringLiteral("stop"));
    both(QStringLiteral("approval"));
    session->beginCancel();
    session->finishTurn(QStringLiteral("stop"));
    both(QStringLiteral("approval-stopped"));

    chat->state().setModelPickerOpen(true);
    both(QStringLiteral("picker"));
    chat->state().setModelPickerOpen(false);

    chat->selectModel(*ChatModel::lookup(QStringLiteral("gpt-5.5")));
    both(QStringLiteral("notice-settings"));
    chat->selectModel(*ChatModel::lookup(QStringLiteral("claude-sonnet-4.6")));
    using Kind = ComposerNoticeModel::Kind;
    for (const auto& [name, notice] :
         {std::pair{QStringLiteral("notice-keyring"),
                    ComposerNoticeModel{Kind::plain, "Reading your API keys from the keyring…"}},
          std::pair{QStringLiteral("notice-keyring-waiting"),
                    ComposerNoticeModel{Kind::plain,
                                        "Waiting for your API keys from the keyring; the message "
                                        "is sent once they are read."}},
          std::pair{QStringLiteral("notice-keyring-unreadable"),
                    ComposerNoticeModel{Kind::settings,
                                        "ANTHROPIC_API_KEY could not be read from the keyring. Unlock it and "
                                        "send again, or enter the key in Settings."}},
          std::pair{QStringLiteral("notice-signingin"),
                    ComposerNoticeModel{Kind::plain, "Signing in to Kavri…"}},
          std::pair{QStringLiteral("notice-signin"),
                    ComposerNoticeModel{Kind::signIn, "Sign in to use Kavri credits."}},
          std::pair{
              QStringLiteral("notice-credits"),
              ComposerNoticeModel{Kind::outOfCredits,
                                  "You don't have sufficient credits to continue the conversation. Top up "
                                  "your balance or add your own API keys."}}}) {
        chat->noticeView()->setNotice(notice);
        chat->noticeView()->show();
        both(name);
    }
    stores.modelAccess->setMode(ModelAccessMode::bringYourOwnKey);
    chat->noticeView()->hide();

    // A draft longer than the composer's eight lines scrolls under the thin scroller.
    QStringList lines;
    for (int i = 1; i <= 14; ++i)
        lines << QStringLiteral("Line %1 of a long message about the build and the tests").arg(i);
    chat->state().setDraft(lines.join(QLatin1Char('\n')));
    QTest::mouseMove(chat->composer()->viewport(), QPoint(40, 20));
    both(QStringLiteral("long-draft"));
    chat->state().setDraft(QString());

    // A pasted blob with no line breaks, too long to lay out: its head is shown, read-only, over the
    // notice that says how much of it is held.
    QString blob;
    const QLatin1StringView alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < 40000; ++i)
        blob += QChar(alphabet.at((i * 7 + i / 64) % alphabet.size()));
    chat->state().setDraft(blob);
    both(QStringLiteral("held-line"));
    chat->state().setDraft(QString());

    // A call whose input is a megabyte of JSON nested 256 deep, its group opened: the parameters are
    // laid out off the window's thread, the deep levels kept on one line under a line that says so.
    const QString deep = QString(255, u'[') + QString(255, u']');
    QStringList copies;
    for (int i = 0; i < 2048; ++i)
        copies << deep;
    session->beginTurn(QStringLiteral("Write the nested sample"), QStringLiteral("nested"));
    session->applyToolCall(
        QStringLiteral("nested-call"), QStringLiteral("edit_file"),
        QStringLiteral(R"({"path":"data/nested.json","value":[%1]})").arg(copies.join(u',')),
        QStringLiteral("completed"), std::nullopt, QStringLiteral("nested"));
    session->finishTurn(QStringLiteral("nested"));
    waitFor(
        [&] {
            for (ToolActivityGroupView* group : chat->transcript()->findChildren<ToolActivityGroupView*>()) {
                if (!group->rowForCall(QStringLiteral("nested-call")) && !group->isExpanded())
                    QTest::mouseClick(group->header(), Qt::LeftButton);
                if (ToolActivityRow* row = group->rowForCall(QStringLiteral("nested-call"))) {
                    chat->transcript()->scrollArea()->verticalScrollBar()->triggerAction(
                        QAbstractSlider::SliderToMaximum);
                    return !row->details()->isLayingOutParameters();
                }
            }
            return false;
        },
        30000);
    both(QStringLiteral("tool-nested"));

    // The short chat shown again after another tab was opened and closed: no pin, at the bottom.
    ChatSession* other = stores.sessions->newSession(workspace);
    QTest::qWait(100);
    stores.sessions->closeSession(other->sessionID(), workspace);
    both(QStringLiteral("short-after-tab"));
    return ok;
}

// Both appearances of what the window shows now, as <name>-light.png and <name>-dark.png.
bool shootBoth(const AppStores& stores, const QString& out, const QString& name)
{
    bool ok = true;
    for (const char* appearance : {"light", "dark"}) {
        stores.settings->setValue(SettingsKeys::appearancePreference, QString::fromLatin1(appearance));
        ok = shoot(out + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(appearance))) && ok;
    }
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    return ok;
}

// A record of the engine's transcript, one line.
QByteArray record(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The transcript pane on screen.
TranscriptPane* shownTranscript(WorkspaceChatView* chat)
{
    for (TranscriptPane* pane : chat->findChildren<TranscriptPane*>()) {
        if (pane->isVisible())
            return pane;
    }
    return nullptr;
}

// Scrolls the transcript so that `widget`, one of its rows or inside one, is a third of the way down.
void bringIntoView(TranscriptPane* pane, QWidget* widget)
{
    QWidget* viewport = pane->scrollArea()->viewport();
    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    bar->setValue(bar->value() + widget->mapTo(viewport, QPoint(0, 0)).y() - viewport->height() / 3);
}

// A saved chat of 1,000 turns reopened (each reply a few lines with a list, a link and a Python code
// block; every tenth turn runs three tools first): at its end, in its middle and at its top, then a
// tool group in the middle opened, scrolled away to the top and back. Light and dark.
bool shootLongChat(const AppStores& stores, ContentView* content, const Workspace& workspace,
                   const QString& out)
{
    WorkspaceChatView* chat = content->chatPane()->workspaceChat();
    if (!chat)
        return false;
    const QString id = QStringLiteral("saved-long");
    const QString path = *TranscriptReader::transcriptPath(workspace, id);
    QByteArray body;
    for (int turn = 0; turn < 1000; ++turn) {
        const QString n = QString::number(turn);
        body +=
            record({{"type", "user"},
                    {"message",
                     QJsonObject{{"content", QStringLiteral("How do I read the file in step %1?").arg(n)}}}});
        if (turn % 10 == 5) {
            QJsonArray calls;
            QJsonArray results;
            for (int k = 0; k < 3; ++k) {
                const QString call = QStringLiteral("call-%1-%2").arg(n).arg(k);
                calls.append(QJsonObject{
                    {"type", "tool-call"},
                    {"toolCallId", call},
                    {"toolName", "read_file"},
                    {"input", QJsonObject{{"path", QStringLiteral("src/step%1_%2.py").arg(n).arg(k)}}}});
                results.append(QJsonObject{
                    {"type", "tool-result"},
                    {"toolCallId", call},
                    {"output",
                     QJsonObject{
                         {"type", "text"},
                         {"value", QStringLiteral("def step_%1():\n    return %2\n").arg(n).arg(k)}}}});
            }
            body += record({{"type", "assistant"}, {"message", QJsonObject{{"content", calls}}}});
            body += record({{"type", "tool-result"}, {"message", QJsonObject{{"content", results}}}});
        }
        const QString reply =
            QStringLiteral(
                "Here is how to read it (step %1):\n\n- open the file with a context manager\n- read it "
                "line by line\n- close nothing by hand\n\nSee [the tutorial](https://docs.python.org/3/"
                "tutorial/inputoutput.html) for details.\n\n```python\nwith open(\"data-%1.txt\") as f:\n"
                "    for line in f:\n        print(line.rstrip())\n```\n\nThat prints every line without "
                "its newline.")
                .arg(n);
        body +=
            record({{"type", "assistant"},
                    {"message",
                     QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", reply}}}}}}});
    }
    write(path, body);
    ChatHistoryEntry entry;
    entry.sessionID = id;
    entry.url = QUrl::fromLocalFile(path);
    chat->openHistoryEntry(entry);
    // Settled: open, and no row built for a while.
    const auto settle = [&] {
        waitFor([&] { return !chat->isOpeningHistoryEntry() && shownTranscript(chat); }, 30000);
        waitFor([&] { return !shownTranscript(chat)->isBuildingRows(); }, 30000);
        QTest::qWait(300);
    };
    settle();
    TranscriptPane* pane = shownTranscript(chat);
    if (!pane)
        return false;
    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    bool ok = shootBoth(stores, out, QStringLiteral("chat-long-end"));
    bar->setValue(bar->maximum() / 2);
    settle();
    ok = shootBoth(stores, out, QStringLiteral("chat-long-middle")) && ok;
    // The first tool group that `wanted` accepts, scrolling down a little at a time until one is built.
    const auto findGroup = [&](const std::function<bool(ToolActivityGroupView*)>& wanted) {
        for (int step = 0; step < 80; ++step) {
            for (ToolActivityGroupView* candidate : pane->findChildren<ToolActivityGroupView*>()) {
                if (wanted(candidate))
                    return candidate;
            }
            bar->setValue(bar->value() + 300);
            settle();
        }
        return static_cast<ToolActivityGroupView*>(nullptr);
    };
    // The first tool group below the top of the view, opened.
    ToolActivityGroupView* group = findGroup([&](ToolActivityGroupView* candidate) {
        return candidate->isVisible() &&
               candidate->mapTo(pane->scrollArea()->viewport(), QPoint(0, 0)).y() >= 0;
    });
    if (!group)
        return false;
    const QUuid groupID = group->firstMessageID();
    bringIntoView(pane, group);
    settle();
    group->toggleExpanded();
    settle();
    ok = shootBoth(stores, out, QStringLiteral("chat-long-tools-open")) && ok;
    bar->setValue(0);
    settle();
    ok = shootBoth(stores, out, QStringLiteral("chat-long-top")) && ok;
    // Back to the group, built again, still open.
    bar->setValue(bar->maximum() / 2);
    settle();
    ToolActivityGroupView* again =
        findGroup([&](ToolActivityGroupView* candidate) { return candidate->firstMessageID() == groupID; });
    if (!again)
        return false;
    bringIntoView(pane, again);
    settle();
    std::printf("the tool group is %s after it was let go and built again\n",
                again->isExpanded() ? "open" : "CLOSED");
    ok = shootBoth(stores, out, QStringLiteral("chat-long-tools-back")) && ok && again->isExpanded();
    stores.sessions->closeSession(id, workspace);
    return ok;
}

// The tab strip with one, three and ten chats, the recent-chats panel over saved chats of three days,
// and the welcome screen with and without the sidebar.
bool shootTabsHistoryAndWelcome(const AppStores& stores, ContentView* content, const Workspace& workspace,
                                const QString& out)
{
    WorkspaceChatView* chat = content->chatPane()->workspaceChat();
    if (!chat)
        return false;
    bool ok = true;
    SessionManager* sessions = stores.sessions;
    const QString keep = sessions->ensureCurrentSession(workspace)->sessionID();
    for (ChatSession* session : sessions->sessions(workspace.id)) {
        if (session->sessionID() != keep)
            sessions->closeSession(session->sessionID(), workspace);
    }
    ok = shootBoth(stores, out, QStringLiteral("tabs-1")) && ok;

    const QStringList titles{QStringLiteral("Why does the build fail on CI"),
                             QStringLiteral("Explain the tree scan"),
                             QStringLiteral("Add a dark preview"),
                             QStringLiteral("Release notes"),
                             QStringLiteral("Fix the flaky test"),
                             QStringLiteral("Rename the settings keys"),
                             QStringLiteral("Profile startup"),
                             QStringLiteral("Review the diff"),
                             QStringLiteral("Untitled")};
    const auto addTab = [&](int i) {
        ChatSession* session = sessions->newSession(workspace);
        if (i < titles.size() - 1)
            session->setMessages({ChatMessage::make(ChatMessage::Role::user, titles.at(i))});
    };
    for (int i = 0; i < 2; ++i)
        addTab(i);
    sessions->selectSession(sessions->sessions(workspace.id).at(1)->sessionID(), workspace);
    ok = shootBoth(stores, out, QStringLiteral("tabs-3")) && ok;
    for (int i = 2; i < 9; ++i)
        addTab(i);
    sessions->selectSession(sessions->sessions(workspace.id).at(4)->sessionID(), workspace);
    QTest::qWait(100);
    QScrollBar* strip = chat->tabsBar()->strip()->horizontalScrollBar();
    strip->setValue(strip->maximum() / 2);
    ok = shootBoth(stores, out, QStringLiteral("tabs-10")) && ok;

    // Saved chats written now, yesterday and earlier; the panel lists them when it opens.
    const QDateTime now = QDateTime::currentDateTime();
    const struct
    {
        const char* id;
        const char* question;
        const char* reply;
        QDateTime at;
    } saved[] = {
        {"saved-1", "Add a dark appearance to the preview pane",
         "I changed the preview to read its colours from the palette at paint time, so switching appearance "
         "repaints it.",
         now.addSecs(-240)},
        {"saved-2", "Explain the session manager", "Sure.", now.addSecs(-600)},
        {"saved-3", "Why is the tree scan slow on large folders with many ignored files", "",
         now.addDays(-1)},
        {"saved-4", "Write release notes", "Here is a first draft of the notes for this release.",
         now.addDays(-9)},
        {"saved-5", "Profile the startup", "Most of the time goes to loading fonts.", now.addDays(-60)},
    };
    for (const auto& chatFile : saved) {
        const QString path = *TranscriptReader::transcriptPath(workspace, QString::fromLatin1(chatFile.id));
        QByteArray body =
            QByteArrayLiteral(R"({"type":"user","message":{"content":")") + chatFile.question + "\"}}\n";
        if (qstrlen(chatFile.reply) > 0)
            body +=
                QByteArrayLiteral(R"({"type":"assistant","message":{"content":[{"type":"text","text":")") +
                chatFile.reply + "\"}]}}\n";
        write(path, body);
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(chatFile.at, QFileDevice::FileModificationTime);
    }
    chat->state().setHistoryOpen(true);
    waitFor([&] { return !sessions->loadingHistoryWorkspaces().contains(workspace.id); }, 15000);
    ok = shootBoth(stores, out, QStringLiteral("history")) && ok;
    chat->state().setHistoryOpen(false);

    const OptionalWorkspaceNode selection = stores.navigation->selection();
    stores.navigation->setSelection(std::nullopt);
    ok = shootBoth(stores, out, QStringLiteral("welcome")) && ok;
    stores.settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
    ok = shootBoth(stores, out, QStringLiteral("welcome-collapsed")) && ok;
    stores.settings->setValue(SettingsKeys::layoutSidebarCollapsed, false);
    stores.navigation->setSelection(selection);
    return ok;
}

// Gives `w` the focus as a Tab would, with the rings of keyboard use shown.
void focus(QWidget* w)
{
    if (!w)
        return;
    // Focus shows only in the active window.
    w->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(w->window()))
        std::printf("window not active for %s\n", w->metaObject()->className());
    w->setFocus(Qt::TabFocusReason);
    FocusRing::setKeyboardMode(true);
}

// What a keyboard user sees: rings where the focus lands and menus opened by Shift+F10, light and dark.
bool shootKeyboardStates(const AppStores& stores, ContentView* content, const Workspace& workspace,
                         const QString& out)
{
    bool ok = true;
    FocusRing::setKeyboardMode(true);
    const auto closeMenus = [] {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };

    // The welcome screen's "Settings and API Keys" link.
    const OptionalWorkspaceNode selection = stores.navigation->selection();
    stores.navigation->setSelection(std::nullopt);
    QTest::qWait(200);
    focus(content->findChild<QAbstractButton*>(QStringLiteral("welcomeSettings")));
    ok = shootBoth(stores, out, QStringLiteral("keys-welcome-link")) && ok;
    stores.navigation->setSelection(selection);
    QTest::qWait(200);

    // A finished turn with one tool call, its header focused.
    ChatSession* session = stores.sessions->newSession(workspace);
    session->beginTurn(QStringLiteral("List the sources"), QStringLiteral("turn-keys"));
    session->beginStreaming();
    session->applyToolCall(QStringLiteral("keys-1"), QStringLiteral("bash"),
                           QStringLiteral("{\"command\":\"ls\"}"), QStringLiteral("running"));
    session->applyToolResult(QStringLiteral("keys-1"), QStringLiteral("bash"), QStringLiteral("main.cpp"),
                             QStringLiteral("completed"));
    session->appendAssistantDelta(QStringLiteral("There is one source file, `main.cpp`."));
    session->finishTurn();
    QTest::qWait(300);
    ToolGroupHeader* header = nullptr;
    for (ToolGroupHeader* h : content->findChildren<ToolGroupHeader*>()) {
        if (h->isVisible())
            header = h;
    }
    focus(header);
    ok = shootBoth(stores, out, QStringLiteral("keys-toolgroup")) && ok;
    stores.sessions->closeSession(session->sessionID(), workspace);
    QTest::qWait(200);

    // The sidebar's focused row, its menu opened by Shift+F10.
    SidebarTreeView* tree = content->sidebarPane()->tree();
    for (const char* appearance : {"light", "dark"}) {
        stores.settings->setValue(SettingsKeys::appearancePreference, QString::fromLatin1(appearance));
        focus(tree);
        QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
        ok = shoot(out + QStringLiteral("/keys-sidebar-menu-%1.png").arg(QString::fromLatin1(appearance))) &&
             ok;
        closeMenus();
    }

    // The recent chats, the second chat's menu opened by Shift+F10.
    WorkspaceChatView* chat = content->chatPane()->workspaceChat();
    chat->state().setHistoryOpen(true);
    QTest::qWait(300);
    if (ChatHistoryPanel* panel = content->findChild<ChatHistoryPanel*>()) {
        for (const char* appearance : {"light", "dark"}) {
            stores.settings->setValue(SettingsKeys::appearancePreference, QString::fromLatin1(appearance));
            focus(panel->list());
            QTest::keyClick(panel->list(), Qt::Key_Down);
            QTest::keyClick(panel->list(), Qt::Key_F10, Qt::ShiftModifier);
            ok = shoot(out +
                       QStringLiteral("/keys-history-menu-%1.png").arg(QString::fromLatin1(appearance))) &&
                 ok;
            closeMenus();
        }
    }
    chat->state().setHistoryOpen(false);
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));

    // The restore notice on its own, "Restore unsaved edits from …" focused.
    {
        RecoveryNotice notice;
        notice.setWindowFlag(Qt::FramelessWindowHint);
        notice.offer(QDateTime::currentDateTime(), true);
        notice.setGeometry(640, 420, 520, 56);
        notice.show();
        notice.activateWindow();
        ok = QTest::qWaitForWindowActive(&notice) && ok;
        focus(static_cast<QWidget*>(notice.restoreButton()));
        ok = shootBoth(stores, out, QStringLiteral("keys-recovery-notice")) && ok;
    }

    // The settings: the content area focused as they open; then "Back to app" focused across a live
    // switch from light to dark.
    content->window()->activateWindow();
    ok = QTest::qWaitForWindowActive(content->window()) && ok;
    content->showSettings();
    QTest::qWait(200);
    FocusRing::setKeyboardMode(true);
    ok = shootBoth(stores, out, QStringLiteral("keys-settings-content")) && ok;
    if (SettingsView* settingsView = content->settingsView()) {
        focus(static_cast<QWidget*>(settingsView->backButton()));
        ok = shoot(out + QStringLiteral("/keys-settings-back-light.png")) && ok;
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
        ok = shoot(out + QStringLiteral("/keys-settings-back-dark.png")) && ok;
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
        QTest::keyClick(settingsView->backButton(), Qt::Key_Return);
    }
    QTest::qWait(200);
    FocusRing::setKeyboardMode(false);
    return ok;
}
// Where the keyboard lands after an action replaced the control that had it, and the state words that
// now read: light and dark.
bool shootFocusFollows(const AppStores& stores, ContentView* content, const Workspace& workspace,
                       const QString& sample, const QString& out)
{
    bool ok = true;
    FocusRing::setKeyboardMode(true);

    // The sidebar hidden from the keyboard: "Show Sidebar" holds the focus, ring and all.
    SidebarView* sidebar = content->sidebarPane();
    focus(sidebar->tree());
    QTest::keyClick(sidebar->tree(), Qt::Key_B, Qt::ControlModifier);
    QTest::qWait(200);
    ok = shootBoth(stores, out, QStringLiteral("focus-show-sidebar")) && ok;
    FocusRing::setKeyboardMode(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::qWait(200);
    ok = shootBoth(stores, out, QStringLiteral("focus-hide-sidebar")) && ok;

    // The account popover opened with Space: its first row current.
    focus(sidebar->settingsButton());
    QTest::keyClick(sidebar->settingsButton(), Qt::Key_Space);
    QTest::qWait(200);
    ok = shootBoth(stores, out, QStringLiteral("focus-account-popover")) && ok;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::qWait(200);

    // The workspace's menu opened by Shift+F10 on its row: the first item current.
    focus(sidebar->tree());
    QTest::keyClick(sidebar->tree(), Qt::Key_Home);
    for (const char* appearance : {"light", "dark"}) {
        stores.settings->setValue(SettingsKeys::appearancePreference, QString::fromLatin1(appearance));
        focus(sidebar->tree());
        QTest::keyClick(sidebar->tree(), Qt::Key_F10, Qt::ShiftModifier);
        QTest::qWait(100);
        ok = shoot(out +
                   QStringLiteral("/focus-workspace-menu-%1.png").arg(QString::fromLatin1(appearance))) &&
             ok;
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));

    // The model picker with own keys and none stored: "BYOK" and "Needs key", End pressed.
    const ModelAccessMode mode = stores.modelAccess->mode();
    stores.modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    WorkspaceChatView* chat = content->chatPane()->workspaceChat();
    if (chat) {
        QWidget* modelButton = nullptr;
        for (QWidget* w : chat->findChildren<QWidget*>()) {
            if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String("ModelPickerButton"))
                modelButton = w;
        }
        focus(modelButton);
        if (modelButton) {
            QTest::keyClick(modelButton, Qt::Key_Space);
            QTest::qWait(200);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            ok = shootBoth(stores, out, QStringLiteral("focus-model-picker-end")) && ok;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::qWait(200);
        }
    }
    stores.modelAccess->selectMode(mode);

    // A finished call ("Completed") and one waiting for approval ("Deny", "Allow"), Deny focused.
    ChatSession* session = stores.sessions->newSession(workspace);
    session->beginTurn(QStringLiteral("Clean the build"), QStringLiteral("turn-focus"));
    session->beginStreaming();
    session->applyToolCall(QStringLiteral("focus-1"), QStringLiteral("bash"),
                           QStringLiteral("{\"command\":\"ls build\"}"), QStringLiteral("running"));
    session->applyToolResult(QStringLiteral("focus-1"), QStringLiteral("bash"), QStringLiteral("main.o"),
                             QStringLiteral("completed"));
    session->appendAssistantDelta(QStringLiteral("One object file is left over."));
    session->applyToolCall(QStringLiteral("focus-2"), QStringLiteral("bash"),
                           QStringLiteral("{\"command\":\"rm -r build\"}"),
                           QStringLiteral("awaiting_approval"));
    QTest::qWait(300);
    // The finished call's group opened, so its "Completed" shows.
    for (ToolGroupHeader* h : content->findChildren<ToolGroupHeader*>()) {
        if (h->isVisible()) {
            h->click();
            break;
        }
    }
    QTest::qWait(300);
    for (QAbstractButton* b : content->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->text() == QLatin1String("Deny"))
            focus(b);
    }
    ok = shootBoth(stores, out, QStringLiteral("focus-tool-states")) && ok;
    session->finishTurn();
    QTest::qWait(100);

    // Ctrl+T from a reply's "Copy response": the new chat's composer has the keyboard.
    stores.sessions->selectSession(session->sessionID(), workspace);
    QTest::qWait(300);
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (w->isVisible() && w->accessibleName() == QLatin1String("Copy response"))
            focus(w);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    QTest::qWait(200);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lost words, found"));
    ok = shootBoth(stores, out, QStringLiteral("focus-new-chat")) && ok;
    if (ComposerEdit* composer = content->chatPane()->composer())
        composer->clear();
    if (const std::optional<QString> id = stores.sessions->currentSessionID(workspace))
        stores.sessions->closeSession(*id, workspace);
    stores.sessions->closeSession(session->sessionID(), workspace);

    // A sub-folder opened with Return from the folder's list: its list has the keyboard, first row
    // current.
    FolderViewModes::store(*stores.settings, FolderViewMode::list);
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/src"))});
    QTest::qWait(400);
    for (QTableView* table : content->findChildren<QTableView*>()) {
        if (!table->isVisible())
            continue;
        focus(table);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 0).data().toString() == QLatin1String("widgets"))
                table->setCurrentIndex(table->model()->index(row, 0));
        }
        QTest::keyClick(table, Qt::Key_Return);
        break;
    }
    QTest::qWait(400);
    ok = shootBoth(stores, out, QStringLiteral("focus-folder-opened")) && ok;
    FolderViewModes::store(*stores.settings, FolderViewMode::grid);
    FocusRing::setKeyboardMode(false);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    const QString sample = QDir::homePath() + QStringLiteral("/Projects/sample-app");
    write(sample + QStringLiteral("/README.md"), "# Sample app\n");
    write(sample + QStringLiteral("/src/main.cpp"), "int main() { return 0; }\n");
    write(sample + QStringLiteral("/src/widgets/button.cpp"), "// button\n");
    write(sample + QStringLiteral("/docs/notes.md"), "notes\n");
    const QString longName = QStringLiteral(
        "/docs/release-notes-for-the-second-quarter-with-every-change-to-the-build-and-the-tests-listed.md");
    write(sample + longName, "# Release notes\n\nEvery change, listed.\n");
    write(sample + QStringLiteral("/docs/meeting-minutes-from-the-planning-session-in-december.txt"),
          "minutes\n");
    write(sample + QStringLiteral("/docs/guide.md"),
          "# Guide\n\nHow to build and run **sample-app**, with `cmake` and a "
          "[changelog](https://example.com).\n\n"
          "## Build\n\n> Needs a C++20 compiler.\n\n```bash\ncmake -S . -B build && cmake --build "
          "build\n```\n\n"
          "| Option | Default | Meaning |\n|---|---|---|\n| `-DDEBUG` | off | Extra checks |\n"
          "| `-DTESTS` | on | Builds the tests |\n\n- [x] Builds on Linux\n- [ ] Packages\n\n---\n\nThat is "
          "all.\n");
    QString large;
    for (int i = 0; large.size() < 1024 * 1024; ++i)
        large += markdownSection(i);
    write(sample + QStringLiteral("/docs/large.md"), large.toUtf8());
    write(sample + QStringLiteral("/package.json"), "{}\n");
    QByteArray log;
    for (int line = 1; line <= 150000; ++line)
        log += "2026-12-14 12:00:" + QByteArray::number(line % 60).rightJustified(2, '0') + " INFO request " +
               QByteArray::number(line) + " served in " + QByteArray::number(line % 97) + " ms\n";
    log.chop(1);
    write(sample + QStringLiteral("/logs/server.log"), log);
    QByteArray python;
    for (int i = 0; i < 6000; ++i)
        python += "# Section " + QByteArray::number(i) +
                  ": totals of the table\n"
                  "def total_" +
                  QByteArray::number(i) +
                  "(rows, name='row \\'quoted\\''):\n"
                  "    label = \"row " +
                  QByteArray::number(i) +
                  " of \" + name  # keep\n"
                  "    if len(rows) > " +
                  QByteArray::number(i % 97) +
                  " and not name:\n"
                  "        return None\n"
                  "    ratio = " +
                  QByteArray::number(i) +
                  ".25 * len(rows) + 0x1f\n"
                  "    for row in rows:\n"
                  "        yield f'{label}: {row}'  # it's done\n"
                  "    return True\n"
                  "\n";
    write(sample + QStringLiteral("/src/widgets/large.py"), python);
    write(QDir::homePath() + QStringLiteral("/Projects/website/index.html"), "<html></html>\n");

    KavriApplication kavri;
    const AppStores& stores = kavri.stores();
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(sample)).workspace;
    const Workspace website =
        *stores.workspaces
             ->addWorkspace(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Projects/website")))
             .workspace;
    // The trees are scanned on a worker; the shots show them loaded.
    waitFor(
        [&] {
            return !stores.workspaces->isLoadingTree(workspace.id) &&
                   !stores.workspaces->isLoadingTree(website.id);
        },
        15000);

    MainWindow& window = kavri.mainWindow();
    window.move(0, 0);
    kavri.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // The panes come after the window's first frame; the scenes start from them.
    ContentView* content = window.contentView();
    if (!waitFor([&] { return content->mode() == ContentView::Mode::panes; }, 5000))
        return 1;
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/src/main.cpp"))});
    content->controller().newChat();
    if (!waitFor([&] { return stores.sidecar->state().isConnected(); }, 15000))
        std::printf("the engine did not connect: %s\n", qPrintable(stores.sidecar->state().message()));

    // A state in light, then in dark, as "<name>.png" and "<name>-dark.png".
    const auto shootBoth = [&](const QString& name) {
        bool shot = shoot(out + QStringLiteral("/%1.png").arg(name));
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
        shot = shoot(out + QStringLiteral("/%1-dark.png").arg(name)) && shot;
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
        return shot;
    };
    bool ok = shoot(out + QStringLiteral("/light.png"));
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    ok = shootChatStates(stores, content, workspace, out) && ok;
    ok = shootTabsHistoryAndWelcome(stores, content, workspace, out) && ok;
    ok = shootKeyboardStates(stores, content, workspace, out) && ok;
    ok = shootFocusFollows(stores, content, workspace, sample, out) && ok;
    ok = shootLongChat(stores, content, workspace, out) && ok;

    // A Markdown file rendered in the preview, light and dark.
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/docs/guide.md"))});
    ok = shoot(out + QStringLiteral("/preview-markdown.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/preview-markdown-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));

    // A file whose name is longer than the header, shown and then edited; its folder as a table.
    stores.navigation->setSelection(WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + longName)});
    waitFor([&] { return window.findChild<MarkdownView*>() != nullptr; }, 15000);
    ok = shootBoth(QStringLiteral("preview-long-name")) && ok;
    if (auto* controls = window.findChild<PreviewEditControls*>())
        controls->editButton()->click();
    ok = shootBoth(QStringLiteral("preview-long-name-editing")) && ok;
    // A line typed at the top and saved: once edit mode ends, the rendered file shows it.
    if (auto* preview = window.findChild<EditableTextFilePreview*>()) {
        QTextCursor top(preview->editor()->document());
        preview->editor()->setTextCursor(top);
        preview->editor()->insertPlainText(QStringLiteral("## Added while editing\n\n"));
    }
    if (auto* controls = window.findChild<PreviewEditControls*>()) {
        controls->saveButton()->click();
        waitFor([&] { return controls->doneButton()->isEnabled(); }, 15000);
        controls->doneButton()->click();
    }
    waitFor(
        [&] {
            auto* view = window.findChild<MarkdownView*>();
            return view && view->isVisible() && !view->isRendering() &&
                   view->source().startsWith(QStringLiteral("## Added while editing"));
        },
        15000);
    ok = shootBoth(QStringLiteral("preview-long-name-saved")) && ok;
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/docs"))});
    if (auto* picker = window.findChild<FolderModePicker*>())
        picker->listButton()->click();
    ok = shootBoth(QStringLiteral("preview-folder-table")) && ok;
    FolderViewModes::store(*stores.settings, FolderViewMode::grid);

    // A 1 MB Markdown file, shot while most of it is still being built: at its top, then at its end
    // (the scroller dragged down at once), light and dark.
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/docs/large.md"))});
    waitFor(
        [&] {
            auto* view = window.findChild<MarkdownView*>();
            return view && view->source().size() > 1000;
        },
        15000);
    ok = shoot(out + QStringLiteral("/preview-markdown-large.png")) && ok;
    if (auto* view = window.findChild<MarkdownView*>())
        view->scrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    ok = shoot(out + QStringLiteral("/preview-markdown-large-end.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/preview-markdown-large-end-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));

    // A long file in the editable preview, shot while it is still going in (at its top), then once it is
    // all in, scrolled to its end, light and dark.
    const auto shootLongFile = [&](const QString& path, int lines, const QString& name) {
        stores.navigation->setSelection(WorkspaceNode{workspace.id, QUrl::fromLocalFile(path)});
        const auto editorWith = [&window](int blocks) {
            auto* editor = window.findChild<CodeTextEditor*>();
            return editor && editor->isVisible() && editor->textView()->document()->blockCount() >= blocks
                       ? editor
                       : nullptr;
        };
        waitFor([&] { return editorWith(1000) != nullptr; }, 15000);
        bool shot = shoot(out + QStringLiteral("/%1.png").arg(name));
        waitFor([&] { return editorWith(lines) != nullptr; }, 30000);
        if (auto* editor = editorWith(lines))
            editor->textView()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        shot = shoot(out + QStringLiteral("/%1-end.png").arg(name)) && shot;
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
        shot = shoot(out + QStringLiteral("/%1-end-dark.png").arg(name)) && shot;
        stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
        return shot;
    };
    // A 150,000-line log (six-digit line numbers at its end), and a 60,000-line Python file coloured
    // slice by slice as it goes in.
    ok = shootLongFile(sample + QStringLiteral("/logs/server.log"), 150000,
                       QStringLiteral("preview-log-large")) &&
         ok;
    ok = shootLongFile(sample + QStringLiteral("/src/widgets/large.py"), 60000,
                       QStringLiteral("preview-code-large")) &&
         ok;
    // A JSON file nested 256 deep, a megabyte of it: laid out with its deep levels on one line.
    {
        const QByteArray deep = QByteArray(255, '[') + QByteArray(255, ']');
        QByteArrayList copies;
        for (int i = 0; i < 2048; ++i)
            copies << deep;
        const QString path = sample + QStringLiteral("/data/nested.json");
        QDir().mkpath(sample + QStringLiteral("/data"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"name\": \"nested\", \"values\": [" + copies.join(',') + "]}");
        file.close();
        stores.navigation->setSelection(WorkspaceNode{workspace.id, QUrl::fromLocalFile(path)});
        waitFor(
            [&] {
                auto* editor = window.findChild<CodeTextEditor*>();
                return editor && editor->isVisible() &&
                       editor->textView()->document()->firstBlock().text().startsWith(
                           QLatin1String("Levels"));
            },
            30000);
        ok = shootBoth(QStringLiteral("preview-json-nested")) && ok;
    }
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/src/main.cpp"))});

    content->setKeyboardShortcutsPresented(true);
    ok = shoot(out + QStringLiteral("/shortcuts.png")) && ok;
    content->setKeyboardShortcutsPresented(false);

    content->presentNewWorkspaceSheet();
    ok = shoot(out + QStringLiteral("/sheet.png")) && ok;
    if (NewWorkspaceSheet* sheet = content->newWorkspaceSheet())
        sheet->reject();

    content->isSettingsPopoverOpen().setValue(true);
    ok = shoot(out + QStringLiteral("/popover.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/popover-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    content->showSettings();
    ok = shoot(out + QStringLiteral("/settings.png")) && ok;

    // Own keys with one key stored, light and dark; then the advanced tab with memory sync offered.
    stores.modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    stores.apiKeys->setAnthropicAPIKey(QStringLiteral("sk-ant-screenshot"));
    ok = shoot(out + QStringLiteral("/settings-keys.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/settings-keys-dark.png")) && ok;
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.claude/projects"));
    if (SettingsView* settingsView = content->settingsView())
        settingsView->selectTab(SettingsTab::advanced);
    ok = shoot(out + QStringLiteral("/settings-advanced-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    ok = shoot(out + QStringLiteral("/settings-advanced.png")) && ok;
    // Opened anew while dark (the first shots switched appearance with the screen open).
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    if (SettingsView* settingsView = content->settingsView()) {
        if (QPushButton* back = settingsView->backButton())
            back->click();
    }
    content->showSettings();
    ok = shoot(out + QStringLiteral("/settings-keys-opened-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    window.close();
    return ok ? 0 : 1;
}
