// Lists and sorts generated folders of 10,000, 100,000 and 200,000 entries through the folder view until
// its table has painted, each run paired with `ls -l --sort=none | sort` on the same folder (the order of
// the two alternates from pair to pair), and prints the median of 3 pairs of each and the median of
// their ratios, with the longest turn of the window's thread while the view listed; then shows the grid
// with thumbnails of 500 images and measures the longest stall of the event loop while they arrive.
//
//   QT_QPA_PLATFORM=offscreen build/bin/folder_bench [--sizes=10000,100000,200000] [--runs=3]
//
// With KAVRI_BENCH_TURNS set, each listing's three longest turns are printed with what handled them.
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "files/FolderListing.h"
#include "preview/folder/FolderGridListView.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/ThumbnailCache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// `files` files of mixed kinds and sizes; with `images`, 500 small PNG files beside them.
void makeFolder(const QString& root, int files, bool images)
{
    const char* extensions[] = {"txt", "md", "json", "cpp", "pdf", "mp3", "mov", "csv", ""};
    for (int i = 0; i < files; ++i) {
        QFile f(QStringLiteral("%1/file%2.%3").arg(root).arg(i).arg(QLatin1String(extensions[i % 9])));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(i % 300, 'x'));
    }
    if (!images)
        return;
    QImage image(320, 200, QImage::Format_RGB32);
    for (int i = 0; i < 500; ++i) {
        image.fill(QColor::fromHsv(i * 7 % 360, 180, 220));
        image.save(QStringLiteral("%1/image%2.png").arg(root).arg(i));
    }
}

struct Listed
{
    double ms = 0;
    // The longest the window's thread went without turning while the view listed the folder.
    double longestTurnMs = 0;
};

Listed listThroughView(const QString& root)
{
    QElapsedTimer timer;
    std::unique_ptr<FolderView> view;
    Listed listed;
    auto* turns = dynamic_cast<TurnTimingApplication*>(QCoreApplication::instance());
    const bool printTurns = turns && qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS");
    if (printTurns)
        turns->record(true);
    listed.longestTurnMs = StallMeter::longestStallMs(
        [&] {
            timer.start();
            view = std::make_unique<FolderView>(QUrl::fromLocalFile(root), AppStores{},
                                                FolderView::Layout::list);
            view->resize(900, 700);
            view->show();
        },
        [&] {
            if (view->listingsApplied() == 0)
                return false;
            view->tableView()->viewport()->repaint();
            listed.ms = timer.nsecsElapsed() / 1e6;
            return true;
        },
        0, 1);
    if (printTurns) {
        turns->record(false);
        for (const TurnTimingApplication::Turn& turn : turns->longest(3))
            std::fprintf(stderr, "  turn %.1f ms (%.1f ms on the processor, %ld page faults): %s\n", turn.ms,
                         turn.cpuMs, turn.minorFaults, qPrintable(turn.what));
    }
    // Letting go of the listing is part of what a user waits for when the next folder is chosen, but
    // not of showing this one: it is measured by the next pair's turns, not its clock.
    view.reset();
    return listed;
}

double listWithLs(const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("ls -l --sort=none '%1' | sort > /dev/null").arg(root)});
    shell.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

struct Stall
{
    double wallMs = 0;
    // The UI thread's own CPU time in its busiest gap between two ticks: what the view itself costs,
    // whatever else the machine is running.
    double busyMs = 0;
};

Stall longestStallWithThumbnails(const QString& root)
{
    FolderView view(QUrl::fromLocalFile(root), AppStores{}, FolderView::Layout::grid);
    view.resize(1400, 1000);
    view.show();
    while (view.listingsApplied() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    view.selectSortColumn(FolderSortColumn::kind); // "PNG Document" after the others
    view.selectSortColumn(FolderSortColumn::kind); // descending: the images come first
    int thumbnailsMade = 0;
    QObject::connect(view.thumbnails(), &ThumbnailCache::thumbnailsReady,
                     [&](const QList<ThumbnailCache::Ready>& ready) {
                         for (const ThumbnailCache::Ready& made : ready)
                             thumbnailsMade += made.hasImage ? 1 : 0;
                     });
    qint64 longest = 0;
    qint64 longestBusy = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 cpuAtTick = threadCpuNs();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // With FOLDER_BENCH_TRACE, long stalls are listed with the UI thread's own CPU time in them, which
        // tells work on the UI thread from time the machine gave to other processes.
        if (sinceTick.nsecsElapsed() > 30'000'000 && qEnvironmentVariableIsSet("FOLDER_BENCH_TRACE"))
            std::fprintf(stderr, "stall %.1f ms (UI thread busy %.1f ms) at scroll %d\n",
                         sinceTick.nsecsElapsed() / 1e6, (threadCpuNs() - cpuAtTick) / 1e6,
                         view.gridView()->verticalScrollBar()->value());
        longest = qMax(longest, sinceTick.nsecsElapsed());
        longestBusy = qMax(longestBusy, threadCpuNs() - cpuAtTick);
        sinceTick.restart();
        cpuAtTick = threadCpuNs();
    });
    tick.start();
    // Scroll through the images so each asks for its thumbnail.
    QListView* grid = view.gridView();
    QElapsedTimer total;
    total.start();
    for (int step = 0; step < 200 && total.elapsed() < 20000; ++step) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 200);
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Let the last thumbnails arrive (waiting on the pool here would itself stall the loop).
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    std::printf("thumbnails made while scrolling: %d of 500\n", thumbnailsMade);
    if (qEnvironmentVariableIsSet("FOLDER_BENCH_TRACE")) {
        QElapsedTimer paint;
        paint.start();
        const qint64 cpu = threadCpuNs();
        const int repaints = qEnvironmentVariableIntValue("FOLDER_BENCH_REPAINTS") + 10;
        for (int i = 0; i < repaints; ++i)
            grid->viewport()->repaint();
        std::fprintf(stderr, "grid repaint %.1f ms (UI thread busy %.1f ms)\n",
                     paint.nsecsElapsed() / 1e6 / repaints, (threadCpuNs() - cpu) / 1e6 / repaints);
    }
    return {longest / 1e6, longestBusy / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<int> intList(const QStringList& args, const QString& option, const QList<int>& fallback)
{
    for (const QString& arg : args) {
        if (!arg.startsWith(option))
            continue;
        QList<int> values;
        for (const QString& part : arg.mid(option.size()).split(QLatin1Char(','), Qt::SkipEmptyParts))
            values << part.toInt();
        return values;
    }
    return fallback;
}

QString countName(int files)
{
    return files % 1000 == 0 ? QStringLiteral("%1k").arg(files / 1000) : QString::number(files);
}

} // namespace

int main(int argc, char* argv[])
{
    TurnTimingApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> sizes = intList(args, QStringLiteral("--sizes="), {10'000, 100'000, 200'000});
    const int runs = std::max(1, intList(args, QStringLiteral("--runs="), {3}).value(0));
    QStringList figures;
    for (const int files : sizes) {
        QTemporaryDir dir;
        makeFolder(dir.path(), files, false);
        listWithLs(dir.path()); // warm the disk cache for both
        std::vector<double> viewMs, lsMs, ratios, turns;
        for (int i = 0; i < runs; ++i) {
            // Each pair side by side, the order alternating so neither side always runs second.
            Listed listed;
            double ls = 0;
            if (i % 2 == 0) {
                listed = listThroughView(dir.path());
                ls = listWithLs(dir.path());
            } else {
                ls = listWithLs(dir.path());
                listed = listThroughView(dir.path());
            }
            viewMs.push_back(listed.ms);
            lsMs.push_back(ls);
            ratios.push_back(listed.ms / ls);
            turns.push_back(listed.longestTurnMs);
            std::printf(
                "%d entries, pair %d: folder view %.1f ms (longest turn %.1f ms), ls -l | sort %.1f ms\n",
                files, i + 1, listed.ms, listed.longestTurnMs, ls);
            std::fflush(stdout);
        }
        const QString name = countName(files);
        figures << QStringLiteral("ms list_sort_%1 %2").arg(name).arg(median(viewMs), 0, 'f', 1)
                << QStringLiteral("ms ls_sort_%1 %2").arg(name).arg(median(lsMs), 0, 'f', 1)
                << QStringLiteral("ratio list_sort_%1_vs_ls %2").arg(name).arg(median(ratios), 0, 'f', 2)
                << QStringLiteral("ms longest_turn_list_%1 %2")
                       .arg(name)
                       .arg(*std::max_element(turns.begin(), turns.end()), 0, 'f', 1);
    }
    QTemporaryDir dir;
    makeFolder(dir.path(), 9500, true);
    if (qEnvironmentVariableIsSet("FOLDER_BENCH_TRACE")) {
        QElapsedTimer parts;
        parts.start();
        const QList<FolderEntry> listed = FolderListing::list(dir.path());
        const double listMs = parts.nsecsElapsed() / 1e6;
        parts.restart();
        const QList<FolderEntry> sorted =
            FolderEntrySort(FolderSortColumn::name, FolderSortDirection::ascending).sorted(listed);
        std::fprintf(stderr, "listing %.1f ms, sorting %.1f ms (%lld entries)\n", listMs,
                     parts.nsecsElapsed() / 1e6, qlonglong(sorted.size()));
    }
    const Stall stall = longestStallWithThumbnails(dir.path());
    std::printf(
        "longest stall's UI thread CPU time %.1f ms (the rest of a stall is the machine's other load)\n",
        stall.busyMs);
    for (const QString& line : std::as_const(figures))
        std::printf("%s\n", qPrintable(line));
    std::printf("ms longest_stall_thumbnails %.1f\n", stall.wallMs);
    return 0;
}
