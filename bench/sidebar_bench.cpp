// Times one refresh of a large workspace tree in the sidebar: from the moment the store has the new
// tree until the sidebar has painted it, with every folder open. Beside it, the same tree shown the
// plainest way Qt offers: a QTreeView over a QStandardItemModel built from the same nodes, all
// expanded, until painted. Both views are the same size, on screen at the same time.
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
#include "stores/WorkspaceStore.h"

#include "BenchTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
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
        while (workspaces.refreshVersion() <= version)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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

    std::vector<double> ours;
    std::vector<double> baseline;
    QStandardItemModel* plainModel = nullptr;
    for (int run = 0; run < runs + 1; ++run) {
        // The sidebar: the store loads the tree; the clock starts when the store announces it.
        const qint64 version = workspaces.refreshVersion();
        workspaces.loadTree(workspace);
        waitForTree(version);
        paintNow(sidebar);
        const double sidebarMs = timer.nsecsElapsed() / 1.0e6;

        // The plain view: built from the same nodes, all expanded, painted.
        const FileSystemNode tree = workspaces.treesByWorkspace().value(workspace.id);
        QElapsedTimer plainTimer;
        plainTimer.start();
        auto* model = new QStandardItemModel;
        auto* top = new QStandardItem(tree.name());
        model->appendRow(top);
        appendChildren(top, tree);
        plain->setModel(model);
        delete plainModel;
        plainModel = model;
        plain->expandAll();
        paintNow(plain);
        const double plainMs = plainTimer.nsecsElapsed() / 1.0e6;
        if (run > 0) { // the first run warms caches
            ours.push_back(sidebarMs);
            baseline.push_back(plainMs);
        }
    }

    out << "sidebar refresh of " << nodes << " nodes (" << shown
        << " rows shown) vs plain QTreeView, median of " << runs << " runs" << Qt::endl;
    const double oursMs = median(ours);
    const double plainMs = median(baseline);
    out << "ms sidebar_refresh_20k " << QString::number(oursMs, 'f', 2) << Qt::endl;
    out << "ms plain_qtreeview_20k " << QString::number(plainMs, 'f', 2) << Qt::endl;
    out << "ratio refresh_20k_vs_plain_qtreeview " << QString::number(oursMs / plainMs, 'f', 2) << Qt::endl;
    return 0;
}
