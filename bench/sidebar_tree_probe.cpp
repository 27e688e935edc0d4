// A check of the whole application on a workspace holding a folder of 200,000 files: expands that
// folder in the sidebar with a click on its chevron, then loads the tree three times (or --loads=N) with
// it expanded, and prints the longest turn of the window's thread for each step and the memory after
// it, and the time from the click until the folder's first rows, and all of them, are shown. Run under Xvfb
// with a fresh home folder (the probe writes its workspace there):
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/sidebar_tree_probe [files]
//       [--accessible] [--loads=N]
//
// --accessible reads the whole window through its accessible objects after each step, as an assistive
// tool (or a probe built on one) does; Qt 6.4 makes a new object for every tree row at each such read
// and keeps it, so the memory then grows with every read, tree load or not.
//
// Goal: every step's longest turn <= 100 ms (so the window answers within a second throughout), and the
// memory after the third load within 10 MB of the memory after the first. "longest turn" is the longest
// time the loop went without turning its timer, which counts turns that run back to back as one; the
// longest single event handled is printed beside it.

#include "AppProbe.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "platform/HeapPolicy.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the longest event of a step was made of: a turn spent mostly in page faults lays out memory
// the process had not touched yet (the first opening of a large folder), not rows.
void printLongestEvent(const TurnTimingApplication& app)
{
    const QList<TurnTimingApplication::Turn> longest = app.longest(1);
    if (longest.isEmpty())
        return;
    const TurnTimingApplication::Turn& turn = longest.first();
    std::printf("  longest event %.1f ms: %.1f ms on the processor, %ld page faults, %ld waits\n", turn.ms,
                turn.cpuMs, turn.minorFaults + turn.majorFaults, turn.waits);
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const QStringList arguments = app.arguments();
    const int files = arguments.size() > 1 && arguments.at(1).toInt() > 0 ? arguments.at(1).toInt() : 200'000;
    // --accessible: an assistive tool reads the whole window after each step, as the tools that found
    // the freeze did.
    const bool accessible = arguments.contains(QStringLiteral("--accessible"));
    // --loads=N: that many tree loads (at least three).
    int loads = 3;
    for (const QString& argument : arguments)
        if (argument.startsWith(QStringLiteral("--loads=")))
            loads = std::max(3, argument.mid(8).toInt());

    const QString root = QDir::homePath() + QStringLiteral("/Projects/many-files");
    const QString big = root + QStringLiteral("/big");
    AppProbe::write(root + QStringLiteral("/README.md"), "# Many files\n");
    QDir().mkpath(big);
    for (int i = 0; i < files; ++i) {
        const QByteArray name = QFile::encodeName(big + QStringLiteral("/file%1.txt").arg(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    auto* sidebar = kavri.mainWindow().findChild<SidebarView*>();
    SidebarTreeView* tree = sidebar->tree();
    SidebarTreeModel* model = sidebar->model();
    std::printf("started: %.0f MiB resident, %.0f MiB peak\n", AppProbe::residentMiB(), AppProbe::peakMiB());

    const auto readWindow = [&](const char* when) {
        if (!accessible)
            return;
        QElapsedTimer t;
        t.start();
        const int read =
            AppProbe::readAccessibleTree(QAccessible::queryAccessibleInterface(&kavri.mainWindow()));
        std::printf("  read the window %s: %d accessible objects in %.0f ms\n", when, read,
                    t.nsecsElapsed() / 1e6);
    };
    if (accessible) {
        QAccessible::setActive(true);
        QAccessibleInterface* treeAccessible = QAccessible::queryAccessibleInterface(tree);
        std::printf("accessibility active: %d; the tree's accessible role %d\n", int(QAccessible::isActive()),
                    int(treeAccessible->role()));
    }
    readWindow("before expanding");

    const QModelIndex folder = model->indexForKey(0, big);
    if (!folder.isValid()) {
        std::printf("the folder has no row\n");
        return 1;
    }
    // Until shown: from the click to the turn after which the view shows the folder's first rows, and
    // every row of it.
    QElapsedTimer sinceClick;
    const int shownBefore = tree->visibleRowCount();
    double untilFirstShown = -1;
    double untilShown = -1;
    const double expand = AppProbe::measure(
        app, "expand",
        [&] {
            sinceClick.start();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(folder).center());
        },
        [&] {
            const int rows = tree->visibleRowCount();
            if (rows > shownBefore && untilFirstShown < 0)
                untilFirstShown = sinceClick.nsecsElapsed() / 1e6;
            const bool shown = rows > files;
            if (shown && untilShown < 0)
                untilShown = sinceClick.nsecsElapsed() / 1e6;
            return shown;
        },
        1000);
    const double expandEvent = app.longest(1).isEmpty() ? 0 : app.longest(1).first().ms;
    printLongestEvent(app);
    const double afterExpand = AppProbe::residentMiB();
    std::printf("expanded: %d rows shown (the first after %.1f ms, all after %.1f ms); longest turn %.1f ms; "
                "%.0f MiB resident\n",
                tree->visibleRowCount(), untilFirstShown, untilShown, expand, afterExpand);
    readWindow("expanded");

    WorkspaceStore* store = kavri.stores().workspaces;
    double longestLoad = 0;
    double longestLoadEvent = 0;
    std::vector<double> resident;
    for (int load = 1; load <= loads; ++load) {
        QSignalSpy stored(store, &WorkspaceStore::treeChanged);
        const double stall = AppProbe::measure(
            app, "tree load", [&] { store->loadTree(*workspace); }, [&] { return stored.count() > 0; }, 1500);
        longestLoad = std::max(longestLoad, stall);
        if (!app.longest(1).isEmpty())
            longestLoadEvent = std::max(longestLoadEvent, app.longest(1).first().ms);
        printLongestEvent(app);
        readWindow("after the load");
        resident.push_back(AppProbe::residentMiB());
        std::printf("tree load %d: longest turn %.1f ms; %d rows shown; %.0f MiB resident\n", load, stall,
                    tree->visibleRowCount(), resident.back());
    }
    std::printf("ms longest_turn_expand_%d_files %.1f\n", files, expand);
    std::printf("ms longest_event_expand_%d_files %.1f\n", files, expandEvent);
    std::printf("ms until_first_rows_expand_%d_files %.1f\n", files, untilFirstShown);
    std::printf("ms until_shown_expand_%d_files %.1f\n", files, untilShown);
    std::printf("ms longest_turn_tree_load_expanded %.1f\n", longestLoad);
    std::printf("ms longest_event_tree_load_expanded %.1f\n", longestLoadEvent);
    std::printf("mib resident_after_loads");
    for (const double r : resident)
        std::printf(" %.0f", r);
    std::printf("\nmib growth_third_over_first_load %.1f\n", resident[2] - resident[0]);
    std::printf("mib growth_last_over_third_load %.1f\n", resident.back() - resident[2]);
    std::printf("mib peak %.0f\n", AppProbe::peakMiB());
    return 0;
}
