// Times the workspace tree scan against `find <root> | wc -l` on the same synthetic trees, so the
// scan's cost can be read as a multiple of the plainest possible walk of the same folders. find is told
// to leave out what the scan leaves out (hidden entries, the ignored names such as node_modules, and
// anything below the scan depth), so both walk the same tree: the node count and the line count printed
// side by side must agree.
//
// Usage: tree_scan_bench [runs]   (default 7; the median of the runs is printed)

#include "BenchTree.h"
#include "platform/AppSettings.h"
#include "stores/FileSystemNode.h"
#include "stores/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace {

QTextStream out(stdout);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double timeMs(const std::function<void()>& job)
{
    QElapsedTimer timer;
    timer.start();
    job();
    return timer.nsecsElapsed() / 1.0e6;
}

qint64 countNodes(const FileSystemNode& node)
{
    qint64 total = 1;
    for (const FileSystemNode& child : node.children())
        total += countNodes(child);
    return total;
}

// find over exactly what the scan walks: an entry that is hidden or ignored is pruned, with all below it.
QString runFind(const QString& root)
{
    QStringList prune{QStringLiteral("-name"), QStringLiteral(".*")};
    for (const QString& name : FileSystemNode::ignoredNames())
        prune << QStringLiteral("-o") << QStringLiteral("-name") << name;
    QStringList arguments{
        QStringLiteral("-c"),        QStringLiteral("find \"$@\" | wc -l"),      QStringLiteral("sh"), root,
        QStringLiteral("-maxdepth"), QString::number(WorkspaceStore::treeDepth), QStringLiteral("(")};
    arguments << prune << QStringLiteral(")") << QStringLiteral("-prune") << QStringLiteral("-o")
              << QStringLiteral("-print");
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), arguments);
    sh.waitForFinished(-1);
    return QString::fromUtf8(sh.readAllStandardOutput()).trimmed();
}

// Starts a scan and waits for its tree: the scan runs on a worker and is stored on this thread.
void loadAndWait(WorkspaceStore& store, const Workspace& workspace)
{
    QEventLoop loop;
    QObject::connect(&store, &WorkspaceStore::treeChanged, &loop, &QEventLoop::quit);
    store.loadTree(workspace);
    loop.exec();
}

// The median scan time over the median find time, or nothing when the tree could not be added.
std::optional<double> benchmark(const QString& label, const QString& root, int runs)
{
    AppSettings settings(root + QStringLiteral(".settings.ini"));
    WorkspaceStore store(settings);
    const WorkspaceResult added = store.addWorkspace(QUrl::fromLocalFile(root));
    if (!added) {
        out << label << ": could not add the tree: " << added.error->localizedDescription() << Qt::endl;
        return std::nullopt;
    }
    const Workspace workspace = *added.workspace;

    // One warm-up each, so both read from a warm cache.
    loadAndWait(store, workspace);
    const QString findCount = runFind(root);

    std::vector<double> scanTimes, findTimes;
    for (int i = 0; i < runs; ++i) {
        scanTimes.push_back(timeMs([&] { loadAndWait(store, workspace); }));
        findTimes.push_back(timeMs([&] { runFind(root); }));
    }
    const double scan = median(scanTimes);
    const double find = median(findTimes);
    const qint64 nodes = countNodes(store.treesByWorkspace().value(workspace.id));
    out << QStringLiteral("%1  scan %2 ms (%3 nodes)  find %4 ms (%5 lines)  ratio %6")
               .arg(label, -43)
               .arg(scan, 8, 'f', 2)
               .arg(nodes, 7)
               .arg(find, 8, 'f', 2)
               .arg(findCount, 7)
               .arg(scan / find, 5, 'f', 2)
        << Qt::endl;
    if (QString::number(nodes) != findCount) {
        out << label << ": the two walks saw different trees" << Qt::endl;
        return std::nullopt;
    }
    return scan / find;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    QTemporaryDir base;
    if (!base.isValid()) {
        out << "cannot make a temporary folder" << Qt::endl;
        return 1;
    }
    out << "tree scan (loadTree on its worker until the tree is stored, depth " << WorkspaceStore::treeDepth
        << ") vs find | wc -l over the same entries (hidden and ignored ones pruned), median of " << runs
        << " runs" << Qt::endl;

    // The find figures include starting sh, find and wc; show that share on an empty folder.
    {
        const QString empty = base.filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        std::vector<double> startTimes;
        for (int i = 0; i < runs; ++i)
            startTimes.push_back(timeMs([&] { runFind(empty); }));
        out << QStringLiteral("(find on an empty folder: %1 ms of process start-up)")
                   .arg(median(startTimes), 0, 'f', 2)
            << Qt::endl;
    }

    struct Case
    {
        const char* label;
        int entries;
        bool withNodeModules;
    };
    const Case cases[] = {
        {"10k entries", 10'000, false},
        {"10k entries + node_modules (50k, skipped)", 10'000, true},
        {"100k entries", 100'000, false},
        {"100k entries + node_modules (50k, skipped)", 100'000, true},
    };
    std::optional<double> scan100k;
    for (const Case& c : cases) {
        const QString root =
            base.filePath(QString::fromLatin1(c.label).replace(QLatin1Char(' '), QLatin1Char('_')));
        QDir().mkpath(root);
        BenchTree::build(root, c.entries);
        if (c.withNodeModules) {
            const QString modules = root + QStringLiteral("/node_modules");
            QDir().mkdir(modules);
            BenchTree::build(modules, 50'000 - 1);
        }
        const std::optional<double> ratio = benchmark(QString::fromLatin1(c.label), root, runs);
        if (c.entries == 100'000 && !c.withNodeModules)
            scan100k = ratio;
    }
    // The figures, last, one per line.
    if (!scan100k)
        return 1;
    out << QStringLiteral("ratio scan_100k_vs_find %1").arg(*scan100k, 0, 'f', 2) << Qt::endl;
    return 0;
}
