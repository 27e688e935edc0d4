// The chat tab strip with one, three and ten tabs (the last scrolled to the middle so both fades
// show), the recent-chats panel with all three sections, and the welcome screen with the sidebar
// shown and collapsed, and the sign-in screen signed out, signing in (with Cancel) and with an error.
#include "Gallery.h"

#include "../app/AppStoresFixture.h"

#include "app/SignInWelcomeView.h"
#include "chat/ChatPaneState.h"
#include "chat/WorkspaceWelcomeView.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryPanel.h"
#include "chat/tabs/ChatTabStrip.h"
#include "chat/tabs/ChatTabsBar.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

#include <QCoreApplication>
#include <QHoverEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Members initialise in declaration order: dir, then settings (which needs dir's path), then
// sessions (which needs settings). Reordering them would build settings from an empty folder path.
struct Stage
{
    Stage() : settings(dir.filePath(QStringLiteral("settings.ini"))), sessions(settings)
    {
        workspace.id = QStringLiteral("gallery");
        workspace.name = QStringLiteral("gallery");
        workspace.url = QUrl::fromLocalFile(dir.path());
    }
    // Only the settings and session manager are supplied; the second member is left null.
    AppStores stores() { return AppStores{&settings, nullptr, &sessions}; }

    QTemporaryDir dir;
    AppSettings settings;
    SessionManager sessions;
    Workspace workspace;
};

Gallery::Sheet tabs([] {
    const QStringList titles{QStringLiteral("Refactor the settings loader"),
                             QStringLiteral("Why does the build fail"), QStringLiteral("Untitled")};
    // Each count gets a fresh Stage. The 3-tab case alone also collapses the sidebar setting and
    // opens the history panel.
    for (int count : {1, 3, 10}) {
        Stage stage;
        stage.settings.setValue(SettingsKeys::layoutSidebarCollapsed, count == 3);
        for (int i = 0; i < count; ++i) {
            // The first tab comes from ensureCurrentSession and every later tab from newSession,
            // so the workspace always has count sessions.
            ChatSession* session = i == 0 ? stage.sessions.ensureCurrentSession(stage.workspace)
                                          : stage.sessions.newSession(stage.workspace);
            // Only the first two sessions get a turn, except with 10 tabs, where all do. The title
            // alternates between the first two titles, and with 10 tabs it is numbered: for i = 4
            // it is "Refactor the settings loader 5". With 3 tabs, the third session gets no turn.
            if (i < 2 || count == 10)
                session->beginTurn(titles.at(i % 2) +
                                       (count == 10 ? QStringLiteral(" %1").arg(i + 1) : QString()),
                                   QStringLiteral("turn-%1").arg(i));
        }
        // Selects session count / 2, which is index 0, 1 and 5 for 1, 3 and 10 tabs.
        stage.sessions.selectSession(stage.sessions.sessions(stage.workspace.id).at(count / 2)->sessionID(),
                                     stage.workspace);
        ChatPaneState state;
        state.setHistoryOpen(count == 3);
        ChatTabsBar bar(stage.stores(), state, {}, {});
        bar.setWorkspace(stage.workspace);
        bar.resize(720, ChatTabsBar::barHeight);
        bar.show();
        if (count == 10) {
            // The scroll bar is read after show, so its maximum reflects the laid-out tabs.
            QScrollBar* scroll = bar.strip()->horizontalScrollBar();
            scroll->setValue(scroll->maximum() / 2);
        }
        Gallery::save(&bar, QStringLiteral("tabs_%1").arg(count));
    }
});

Gallery::Sheet history([] {
    Stage stage;
    // Noon, so the sections do not depend on when the gallery runs.
    const QDateTime now(QDate::currentDate(), QTime(12, 0));
    // Builds one history entry. The preview is optional and is left empty for two of the five
    // entries.
    const auto entry = [](const QString& id, const QString& title, const QDateTime& at,
                          std::optional<QString> preview) {
        ChatHistoryEntry e;
        e.sessionID = id;
        e.title = title;
        e.modifiedAt = at;
        e.preview = std::move(preview);
        return e;
    };
    // The entries sit at 4 minutes and 3 hours before noon today, then one day, nine days and 400
    // days back, so they span several sections.
    stage.sessions.setHistory(
        stage.workspace.id,
        {entry("a", QStringLiteral("Add a dark appearance to the preview pane"), now.addSecs(-240),
               QStringLiteral("I changed the preview to read its colours from the palette at paint time, so "
                              "switching appearance repaints it without reopening the file.")),
         entry("b", QStringLiteral("Explain the session manager"), now.addSecs(-3 * 3600),
               QStringLiteral("Sure.")),
         entry("c", QStringLiteral("Why is the tree scan slow on large folders with many ignored files"),
               now.addDays(-1), std::nullopt),
         entry("d", QStringLiteral("Write release notes"), now.addDays(-9),
               QStringLiteral("Here is a first draft of the notes for this release.")),
         entry("e", QStringLiteral("Untitled"), now.addDays(-400), std::nullopt)});
    QWidget host;
    host.setAutoFillBackground(true);
    host.resize(ChatHistoryPanel::panelWidth + 80, ChatHistoryPanel::panelHeight + 80);
    ChatHistoryPanel panel(
        stage.stores(), stage.workspace, {}, {}, [now] { return now; }, &host);
    panel.setGeometry(40, 30, ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight);
    host.show();
    // The second chat hovered.
    ChatHistoryList* list = panel.list();
    const QPoint at = list->rowRect(2).center();
    // An old position of (-1, -1) makes the event read as the pointer arriving from outside the
    // list.
    QHoverEvent move(QEvent::HoverMove, at, list->viewport()->mapToGlobal(at), QPointF(-1, -1));
    QCoreApplication::sendEvent(list->viewport(), &move);
    Gallery::save(&host, QStringLiteral("history_panel"));
});

Gallery::Sheet welcome([] {
    // A new Stage for each pass means the collapsed setting of the first pass does not carry into
    // the second.
    for (bool collapsed : {false, true}) {
        Stage stage;
        stage.settings.setValue(SettingsKeys::layoutSidebarCollapsed, collapsed);
        WorkspaceWelcomeView view(stage.stores());
        view.resize(900, 640);
        view.show();
        Gallery::save(&view, collapsed ? QStringLiteral("welcome_collapsed") : QStringLiteral("welcome"),
                      1.0);
    }
});

Gallery::Sheet signIn([] {
    for (const char* state : {"signedout", "signingin", "error"}) {
        // Waits up to 5 s for the account to settle as signed out. The result is ignored, so the
        // sheet is saved even if it never does.
        AppStoresFixture f(true);
        (void)QTest::qWaitFor(
            [&] { return f.account->authState() == KavriAccountStore::AuthState::signedOut; }, 5000);
        // The URL opener is replaced with one that does nothing, so the signingin pass opens no
        // URL.
        f.account->setURLOpener([](const QUrl&) {});
        // The state name picks the extra step: signingin starts a sign-in, error sets a long error
        // message, and signedout does neither.
        if (qstrcmp(state, "signingin") == 0)
            f.account->signIn();
        if (qstrcmp(state, "error") == 0)
            f.account->setLastError(QStringLiteral(
                "The sign-in could not be completed because the server did not answer in time. Check your "
                "connection and try again."));
        SignInWelcomeView view(f.stores());
        view.resize(900, 640);
        view.show();
        Gallery::save(&view, QStringLiteral("signin_%1").arg(QString::fromLatin1(state)), 1.0);
    }
});

} // namespace
