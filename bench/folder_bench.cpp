// Lists and sorts a generated folder of 10,000 entries through the folder view until its table has
// painted, beside `ls -l --sort=none | sort` on the same folder; then shows the grid with thumbnails
// of 500 images and measures the longest stall of the event loop while they arrive.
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

#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void makeFolder(const QString& root)
{
    const char* extensions[] = {"txt", "md", "json", "cpp", "pdf", "mp3", "mov", "csv", ""};
    for (int i = 0; i < 9500; ++i) {
        QFile f(QStringLiteral("%1/file%2.%3").arg(root).arg(i).arg(QLatin1String(extensions[i % 9])));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(i % 300, 'x'));
    }
    QImage image(320, 200, QImage::Format_RGB32);
    for (int i = 0; i < 500; ++i) {
        image.fill(QColor::fromHsv(i * 7 % 360, 180, 220));
        image.save(QStringLiteral("%1/image%2.png").arg(root).arg(i));
    }
}

double listThroughView(const QString& root)
{
    QElapsedTimer timer;
    timer.start();
    FolderView view(QUrl::fromLocalFile(root), AppStores{}, FolderView::Layout::list);
    view.resize(900, 700);
    view.show();
    while (view.listingsApplied() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    view.tableView()->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    makeFolder(dir.path());
    listWithLs(dir.path()); // warm the disk cache for both
    double viewBest = 1e9;
    double lsBest = 1e9;
    for (int i = 0; i < 3; ++i) {
        viewBest = qMin(viewBest, listThroughView(dir.path()));
        lsBest = qMin(lsBest, listWithLs(dir.path()));
    }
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
    std::printf("list_sort_10k folder view %.1f ms, ls -l | sort %.1f ms\n", viewBest, lsBest);
    std::printf("ratio list_sort_10k_vs_ls %.2f\n", viewBest / lsBest);
    std::printf(
        "longest stall's UI thread CPU time %.1f ms (the rest of a stall is the machine's other load)\n",
        stall.busyMs);
    std::printf("ms longest_stall_thumbnails %.1f\n", stall.wallMs);
    return 0;
}
