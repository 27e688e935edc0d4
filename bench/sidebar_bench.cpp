// Times one refresh of a large workspace tree in the sidebar: from the moment the store has the new
// tree until the sidebar has painted it, with every folder open, and has let go of the rows it showed
// before (a pool thread frees them; the clock waits for it). Beside it, the same tree shown the plainest
// way Qt offers: a QTreeView over a QStandardItemModel built from the same nodes, all expanded, until
// painted, its previous model deleted. Both views are the same size, on screen at the same time. Each run
// refreshes twice: once with the tree unchanged (a refresh that finds nothing new), once after files
// were added and removed in a few folders (a refresh that shows a change).
//
// Then the whole wait a user has: from a file appearing on disk (written by the agent's tool, whose
// result asks the store for a refresh) until its row is shown, the store's quiet time before it rescans
// and the folder scan included. Beside it, the same scan on the window's thread straight away, then the
// plain QTreeView built from it, expanded and painted.
//
// Usage: sidebar_bench [runs]   (default 7; medians are printed). Needs a display or
// QT_QPA_PLATFORM=offscreen.

#include "components/ViewFlag.h"
#include "engine/AppStores.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/SecretStore.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/FileSystemNode.h"
#include "stores/FileTreeScanner.h"
#include "stores/WorkspaceStore.h"

#include "BenchTree.h"
#include "EventWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTreeView>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void appendChildren(QStandardItem* parent, const FileSystemNode& node)
{
    for (const FileSystemNode& child : node.children()) {
        auto* item = new QStandardItem(child.name());
        item->setEditable(false);
        parent->appendRow(item);
        appendChildren(item, child);
    }
}

// Lets every posted event (layouts, delayed item layouts) run, then paints `w` at once.
void paintNow(QWidget* w)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    w->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    constexpr int entries = 20000;

    QTemporaryDir base;
    if (!base.isValid()) {
        out << "cannot make a temporary folder" << Qt::endl;
        return 1;
    }
    const QString root = base.filePath(QStringLiteral("big"));
    QDir().mkpath(root);
    BenchTree::build(root, entries);

    AppSettings settings(base.filePath(QStringLiteral("settings.ini")));
    WorkspaceStore workspaces(settings);
    SessionManager sessions(settings);
    SecretStore::Options secretOptions;
    secretOptions.fileOnly = true;
    secretOptions.fallbackFolder = base.filePath(QStringLiteral("keys"));
    SecretStore secrets(secretOptions);
    APIKeyStore apiKeys(secrets);
    AppNavigationStore navigation;
    AppStores stores;
    stores.settings = &settings;
    stores.workspaces = &workspaces;
    stores.sessions = &sessions;
    stores.apiKeys = &apiKeys;
    stores.navigation = &navigation;

    // Taken before the sidebar hears of the new tree: connected before the sidebar exists.
    QElapsedTimer timer;
    QObject::connect(&workspaces, &WorkspaceStore::treeChanged, &app, [&] { timer.start(); });

    const Workspace workspace = *workspaces.addWorkspace(QUrl::fromLocalFile(root)).workspace;
    const auto waitForTree = [&](qint64 version) {
        EventWait::until([&] { return workspaces.refreshVersion() > version; }, 120000);
    };
    waitForTree(0);

    QWidget window;
    window.resize(600, 900);
    ViewFlag popover;
    auto* sidebar = new SidebarView(popover, stores, &window);
    sidebar->setGeometry(0, 0, 280, 900);
    auto* plain = new QTreeView(&window);
    plain->setGeometry(300, 0, 280, 900);
    plain->setHeaderHidden(true);
    plain->setUniformRowHeights(true);
    window.show();
    paintNow(&window);

    // Every folder open in the sidebar, as a user would have opened them.
    {
        SidebarTreeModel* model = sidebar->model();
        std::vector<QModelIndex> stack{model->index(0, 0)};
        std::vector<QModelIndex> folders;
        while (!stack.empty()) {
            const QModelIndex index = stack.back();
            stack.pop_back();
            const auto* entry = SidebarTreeModel::entry(index);
            if (!entry->node->isDirectory())
                continue;
            folders.push_back(index);
            for (int row = 0; row < model->rowCount(index); ++row)
                stack.push_back(model->index(row, 0, index));
        }
        for (const QModelIndex& folder : folders) {
            if (!sidebar->expandedNodeIDs().contains(SidebarTreeModel::entry(folder)->node->id()))
                Q_EMIT sidebar->tree()->chevronClicked(folder);
        }
        paintNow(&window);
    }
    // Every folder is open, so every node has its row laid out.
    const int nodes = sidebar->model()->laidOutCount();
    const int shown = sidebar->tree()->visibleRowCount();

    // A change a user's tools make between two refreshes: in a few folders a file appears and the one
    // the last change added goes, so the tree keeps its size.
    QStringList changedFolders;
    for (const QFileInfo& info :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).mid(0, 5)) {
        changedFolders << info.absoluteFilePath();
        for (const QFileInfo& inner :
             QDir(info.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            changedFolders << inner.absoluteFilePath();
    }
    const auto changeTree = [&](int run) {
        for (const QString& folder : std::as_const(changedFolders)) {
            QFile::remove(folder + QStringLiteral("/Added%1_notes.txt").arg(run - 1));
            QFile file(folder + QStringLiteral("/Added%1_notes.txt").arg(run));
            file.open(QIODevice::WriteOnly);
        }
    };

    struct Refresh
    {
        double sidebarMs = 0;
        double plainMs = 0;
    };
    QStandardItemModel* plainModel = nullptr;
    // A plain QTreeView over the nodes of `tree`, all expanded and painted, its previous model deleted.
    const auto showPlain = [&](const FileSystemNode& tree) {
        auto* model = new QStandardItemModel;
        auto* top = new QStandardItem(tree.name());
        model->appendRow(top);
        appendChildren(top, tree);
        plain->setModel(model);
        delete plainModel;
        plainModel = model;
        plain->expandAll();
        paintNow(plain);
    };
    const auto refresh = [&] {
        Refresh r;
        // The sidebar: the store loads the tree; the clock starts when the store announces it and stops
        // once the sidebar has painted it and the rows it showed before are freed.
        const qint64 version = workspaces.refreshVersion();
        workspaces.loadTree(workspace);
        waitForTree(version);
        paintNow(sidebar);
        QThreadPool::globalInstance()->waitForDone();
        r.sidebarMs = timer.nsecsElapsed() / 1.0e6;

        // The plain view: built from the same nodes, all expanded, painted, its previous model gone.
        const FileSystemNode tree = workspaces.treesByWorkspace().value(workspace.id);
        QElapsedTimer plainTimer;
        plainTimer.start();
        showPlain(tree);
        r.plainMs = plainTimer.nsecsElapsed() / 1.0e6;
        return r;
    };

    // From a file appearing on disk until the sidebar shows its row: the agent's tool result asks the
    // store for a refresh at once, which rescans after its quiet time.
    const QString appearIn = changedFolders.value(0, root);
    const auto fileToRow = [&](int run) {
        Refresh r;
        QFile::remove(appearIn + QStringLiteral("/Appeared%1.txt").arg(run - 1));
        const QString path = appearIn + QStringLiteral("/Appeared%1.txt").arg(run);
        QElapsedTimer clock;
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("notes\n");
        }
        clock.start();
        const qint64 version = workspaces.refreshVersion();
        workspaces.scheduleRefresh(workspace);
        waitForTree(version);
        paintNow(sidebar);
        QThreadPool::globalInstance()->waitForDone();
        r.sidebarMs = clock.nsecsElapsed() / 1.0e6;
        const QModelIndex row = sidebar->model()->indexForKey(0, QFileInfo(path).absoluteFilePath());
        if (!row.isValid() || sidebar->tree()->visualRect(row).isEmpty())
            out << "warning: the sidebar does not show " << path << Qt::endl;

        QFile::remove(path);
        const QString plainPath = appearIn + QStringLiteral("/Plain%1.txt").arg(run);
        {
            QFile file(plainPath);
            file.open(QIODevice::WriteOnly);
            file.write("notes\n");
        }
        QElapsedTimer plainClock;
        plainClock.start();
        showPlain(FileTreeScanner(FileSystemNode::ignoredNames())
                      .scan(QUrl::fromLocalFile(root), WorkspaceStore::treeDepth));
        r.plainMs = plainClock.nsecsElapsed() / 1.0e6;
        QFile::remove(plainPath);
        return r;
    };

    std::vector<double> ours, baseline, oursChanged, baselineChanged;
    for (int run = 0; run < runs + 1; ++run) {
        const Refresh unchanged = refresh();
        changeTree(run);
        const Refresh changed = refresh();
        if (run > 0) { // the first run warms caches
            ours.push_back(unchanged.sidebarMs);
            baseline.push_back(unchanged.plainMs);
            oursChanged.push_back(changed.sidebarMs);
            baselineChanged.push_back(changed.plainMs);
        }
    }
    std::vector<double> oursAppeared, baselineAppeared;
    for (int run = 0; run < runs + 1; ++run) {
        const Refresh appeared = fileToRow(run);
        if (run > 0) {
            oursAppeared.push_back(appeared.sidebarMs);
            baselineAppeared.push_back(appeared.plainMs);
        }
    }

    out << "sidebar refresh of " << nodes << " nodes (" << shown
        << " rows shown) vs plain QTreeView, median of " << runs << " runs" << Qt::endl;
    const double oursMs = median(ours);
    const double plainMs = median(baseline);
    out << "ms sidebar_refresh_20k " << QString::number(oursMs, 'f', 2) << Qt::endl;
    out << "ms plain_qtreeview_20k " << QString::number(plainMs, 'f', 2) << Qt::endl;
    out << "ratio refresh_20k_vs_plain_qtreeview " << QString::number(oursMs / plainMs, 'f', 2) << Qt::endl;
    const double oursChangedMs = median(oursChanged);
    const double plainChangedMs = median(baselineChanged);
    out << "ms sidebar_refresh_changed_20k " << QString::number(oursChangedMs, 'f', 2) << Qt::endl;
    out << "ms plain_qtreeview_changed_20k " << QString::number(plainChangedMs, 'f', 2) << Qt::endl;
    out << "ratio refresh_changed_20k_vs_plain_qtreeview "
        << QString::number(oursChangedMs / plainChangedMs, 'f', 2) << Qt::endl;
    out << "(the refresh delay before the scan: " << workspaces.refreshDelayMs() << " ms)" << Qt::endl;
    const double oursAppearedMs = median(oursAppeared);
    const double plainAppearedMs = median(baselineAppeared);
    out << "ms sidebar_file_to_row_20k " << QString::number(oursAppearedMs, 'f', 2) << Qt::endl;
    out << "ms plain_scan_qtreeview_file_to_row_20k " << QString::number(plainAppearedMs, 'f', 2) << Qt::endl;
    out << "ratio file_to_row_20k_vs_plain_scan_qtreeview "
        << QString::number(oursAppearedMs / plainAppearedMs, 'f', 2) << Qt::endl;
    return 0;
}
