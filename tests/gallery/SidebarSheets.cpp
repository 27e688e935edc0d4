// The sidebar's sheets: the pane with two workspaces (a file selected, a row hovered, a folder left
// closed), the empty pane, and the account popover in each account state.
#include "Gallery.h"

#include "components/ViewFlag.h"
#include "engine/AppStores.h"
#include "platform/AppSettings.h"
#include "sidebar/SidebarAccount.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// Creates the parent folders, then an empty file. Opening WriteOnly truncates an existing file,
// and a failed open is ignored.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A fixed account for the popover sheets. It reports the state, client flag and address it was
// built with. signIn does nothing, and signOut calls done at once, so nothing waits on it.
class SheetAccount final : public SidebarAccount
{
public:
    SheetAccount(AuthState state, bool client, std::optional<QString> email)
        : m_state(state), m_client(client), m_email(std::move(email))
    {}
    AuthState authState() const override { return m_state; }
    std::optional<QString> userEmail() const override { return m_email; }
    bool hasAuthClient() const override { return m_client; }
    void signIn() override {}
    void signOut(std::function<void()> done) override { done(); }

private:
    AuthState m_state;
    bool m_client;
    std::optional<QString> m_email;
};

// Sends a buttonless mouse move to the viewport at the row's centre. The view receives the same
// event a real pointer resting there would produce.
void hoverRow(SidebarTreeView* tree, const QModelIndex& index)
{
    const QPointF at = tree->visualRect(index).center();
    QMouseEvent move(QEvent::MouseMove, at, tree->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
}

// Asks each workspace row in turn for the path's index and returns the first valid one. It returns
// an invalid index when no workspace has the path, for example when its tree has not been scanned
// yet.
QModelIndex find(SidebarView& sidebar, const QString& path)
{
    SidebarTreeModel* model = sidebar.model();
    for (int row = 0; row < model->workspaceRowCount(); ++row) {
        const QModelIndex index = model->indexForKey(row, path);
        if (index.isValid())
            return index;
    }
    return {};
}

void renderPane()
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("sample-app"));
    // The last name is longer than the 280 px sidebar width, so it shows how an overlong row is
    // cut.
    for (const char* file :
         {"README.md", "package.json", "src/main.cpp", "src/App.tsx", "src/widgets/button.cpp",
          "docs/notes.md", "reels/intro.mp4", "assets/logo.png", "assets/theme.mp3", "assets/intro.webm",
          "assets/jingle.ogg", "assets/icon.svg", "assets/brochure.pdf",
          "a-very-long-file-name-that-will-not-fit-in-the-sidebar-width.txt"})
        touch(app + QLatin1Char('/') + QString::fromUtf8(file));
    const QString site = dir.filePath(QStringLiteral("website"));
    touch(site + QStringLiteral("/index.html"));
    touch(site + QStringLiteral("/projects/plan.md"));

    // The settings file lives inside the temporary folder, so it is removed along with the sample
    // files when dir goes out of scope.
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    WorkspaceStore workspaces(settings);
    AppNavigationStore navigation;
    AppStores stores;
    stores.settings = &settings;
    stores.workspaces = &workspaces;
    stores.navigation = &navigation;
    // One flag is shared by both views. Setting it to true at the end opens the settings popover
    // for the last sheet.
    ViewFlag popover;

    {
        // The empty view lives in its own scope, so it is destroyed before any workspace is added.
        SidebarView empty(popover, stores);
        empty.resize(280, 360);
        empty.show();
        Gallery::save(&empty, QStringLiteral("sidebar-empty"));
    }

    const Workspace w = *workspaces.addWorkspace(QUrl::fromLocalFile(app)).workspace;
    const Workspace w2 = *workspaces.addWorkspace(QUrl::fromLocalFile(site)).workspace;
    // Scans may finish after the calls return.
    QDeadlineTimer deadline(10000);
    // Polls for up to 10 s, waiting at most 50 ms for events per pass, until both trees exist. If
    // the deadline passes it carries on with whatever has loaded.
    while ((!workspaces.tree(w.id) || !workspaces.tree(w2.id)) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    SidebarView sidebar(popover, stores);
    sidebar.resize(280, 640);
    sidebar.show();
    QApplication::processEvents();
    SidebarTreeView* tree = sidebar.tree();
    // Opens only /src and /assets. The docs, reels and website folders stay closed.
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/assets")})
        Q_EMIT tree->chevronClicked(find(sidebar, app + folder));
    // The selection is set after /src is opened, so the selected main.cpp row is visible.
    navigation.setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(app + QStringLiteral("/src/main.cpp"))});
    QApplication::processEvents();
    // The hover comes last, after the final processEvents, so no later layout change moves a
    // different row under the point.
    hoverRow(tree, find(sidebar, app + QStringLiteral("/package.json")));
    Gallery::save(&sidebar, QStringLiteral("sidebar"));

    popover.setValue(true);
    Gallery::save(&sidebar, QStringLiteral("sidebar-settings-open"));
}

void renderPopovers()
{
    using S = SidebarAccount::AuthState;
    // The state table has two cases to note. "unavailable" is signedOut with no auth client, and
    // the two signed-in rows differ only in whether an address is known.
    struct State
    {
        const char* name;
        S state;
        bool client;
        std::optional<QString> email;
    };
    const State states[] = {
        {"loading", S::loading, true, std::nullopt},
        {"signed-out", S::signedOut, true, std::nullopt},
        {"unavailable", S::signedOut, false, std::nullopt},
        {"signing-in", S::signingIn, true, std::nullopt},
        {"signed-in", S::signedIn, true, QStringLiteral("ada.lovelace@example.com")},
        {"signed-in-no-address", S::signedIn, true, std::nullopt},
    };
    QWidget stage;
    // Six columns, each 270 px wide, plus a 20 px margin, giving 1640 px.
    stage.setFixedSize(6 * 270 + 20, 300);
    stage.setAutoFillBackground(true);
    // The popovers receive their accounts by reference. The vector keeps every account alive while
    // the stage is shown and saved.
    std::vector<std::unique_ptr<SheetAccount>> accounts;
    // One flag, already true, is shared by all six popovers, so each is drawn open.
    ViewFlag open(true);
    int x = 30;
    for (const State& s : states) {
        accounts.push_back(std::make_unique<SheetAccount>(s.state, s.client, s.email));
        auto* popover = new SidebarSettingsPopover(open, *accounts.back(), &stage);
        popover->setReduceMotion(true);
        const QSize size = popover->sizeHint();
        // Each popover's bottom edge sits at y 260, and x steps by 270. The first starts at 30 and
        // the sixth at 30 + 5 × 270 = 1380.
        popover->setGeometry(x, 260 - size.height(), size.width(), size.height());
        x += 270;
    }
    stage.show();
    Gallery::save(&stage, QStringLiteral("sidebar-popover-states"));
}

Gallery::Sheet sheet([] {
    renderPane();
    renderPopovers();
});

} // namespace
