// A 10 MB log shown in the preview pane while another program writes to it every 50 ms, for 10 s:
// once by appending a line each time (the file only grows), once by writing the whole file anew
// beside it and renaming it over the old one (the same text, but a new file each time, which the
// view must read and show whole). The writer is another process (this program started again with
// --write), as a real one is, so the view learns of each change through the app's own watching path
// (the system watcher, the document's look at the file, its read on the disk pool) and the writer's
// own work stays out of the figures. Printed for each: the longest turn of the UI thread and the turns
// over one 60 Hz frame until the view holds the last line written, the changes the view took in, and
// the processor time of the whole app process (every thread of it: the disk pool's reads and digests
// included) over the same span.
//
// For the appended log also the bytes the app read from files (every thread of it, counted by
// RegularFile, through which every shown file is read) for each byte the writer added: near 1 when a
// change costs what it added; and every byte any read call took (/proc/self/io's rchar: the event
// loop's wake-ups and the file watcher's events too).
//
// Then a single rewrite of the shown log with other lines of the same size: the longest turn until
// the view shows the new text whole.
//
// Usage: growing_log_bench   (run offscreen or under xvfb-run)

#include "../tests/app/AppStoresFixture.h"
#include "TurnTimingApplication.h"
#include "components/ViewFlag.h"
#include "platform/HeapPolicy.h"
#include "platform/RegularFile.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/TextFileDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>

namespace {

QTextStream out(stdout);

constexpr qint64 logSize = 10 << 20;
constexpr int writeEveryMs = 50;
constexpr int runMs = 10000;
constexpr double frameMs = 1000.0 / 60;

QByteArray logLine(int n)
{
    return "2026-12-16T00:00:00.000Z INFO  [worker-" + QByteArray::number(n % 8) + "] request " +
           QByteArray::number(n) + " served in " + QByteArray::number(n % 97) + " ms\n";
}

// The bytes this process has read so far, by any read call (the kernel's count).
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Figures
{
    double longestTurnMs = 0;
    int turnsOverAFrame = 0;
    double cpuMs = 0;
    int changesWritten = 0;
    // The looks at the file that took a change into the view (a growth, or a read of the whole).
    int changesTaken = 0;
    qint64 bytesRead = 0;
    qint64 fileBytesRead = 0;
    qint64 bytesAdded = 0;
};

// The last line the view holds, without its break.
QString lastLineShown(FilePreview& pane)
{
    auto* view = pane.preview() ? qobject_cast<EditableTextFilePreview*>(pane.preview()->content()) : nullptr;
    if (!view)
        return {};
    QTextBlock block = view->editor()->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    return block.text();
}

// The writer: another program that changes `path` every 50 ms, from line `line` on, until its input
// closes; it prints the number of the last line it wrote.
int writeLog(const QString& path, int line, bool append)
{
    QByteArray whole;
    if (!append) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            whole = file.readAll();
    }
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    int last = line - 1;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(writeEveryMs));
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) == 0)
            break;
        const QByteArray next = logLine(line);
        if (append) {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write(next);
        } else {
            whole += next;
            QFile file(path + QStringLiteral(".new"));
            file.open(QIODevice::WriteOnly);
            file.write(whole);
            file.close();
            ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData());
        }
        last = line++;
    }
    std::printf("%d\n", last);
    return 0;
}

// Shows the log, then lets the writer change it for `runMs` while the UI thread's turns are timed,
// until the view holds the last line written.
Figures measure(AppStoresFixture& f, FilePreview& pane, const Workspace& w, const QString& path, bool append)
{
    QByteArray text;
    int line = 0;
    while (text.size() < logSize)
        text += logLine(line++);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    f.navigation->setSelection(std::nullopt);
    QTest::qWait(100);
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(path)});
    const bool shown = QTest::qWaitFor(
        [&] {
            auto* view =
                pane.preview() ? qobject_cast<EditableTextFilePreview*>(pane.preview()->content()) : nullptr;
            return view && view->isLoaded();
        },
        60000);
    if (!shown)
        out << "the log did not load\n";
    QTest::qWait(1000);
    auto* view = qobject_cast<EditableTextFilePreview*>(pane.preview()->content());
    QSignalSpy appended(&view->document(), &TextFileDocument::textAppended);
    QSignalSpy reloaded(&view->document(), &TextFileDocument::textReloaded);

    auto* app = static_cast<TurnTimingApplication*>(QCoreApplication::instance());
    app->record(true);
    const double cpuBefore = processCpuMs();
    const qint64 sizeBefore = QFileInfo(path).size();
    const qint64 readBefore = bytesReadSoFar();
    const qint64 fileReadBefore = RegularFile::bytesReadSoFar();
    QProcess writer;
    writer.start(
        QCoreApplication::applicationFilePath(),
        {append ? QStringLiteral("--append") : QStringLiteral("--rewrite"), path, QString::number(line)});
    if (!writer.waitForStarted())
        out << "the writer did not start\n";
    QTest::qWait(runMs);
    writer.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return writer.state() == QProcess::NotRunning; }, 10000))
        out << "the writer did not end\n";
    const int lastWritten = writer.readAllStandardOutput().trimmed().toInt();
    const QString lastLine = QString::fromUtf8(logLine(lastWritten)).trimmed();
    if (!QTest::qWaitFor([&] { return lastLineShown(pane) == lastLine; }, 60000))
        out << "the view never held the last line written\n";
    Figures figures;
    figures.cpuMs = processCpuMs() - cpuBefore;
    figures.bytesRead = bytesReadSoFar() - readBefore;
    figures.fileBytesRead = RegularFile::bytesReadSoFar() - fileReadBefore;
    figures.bytesAdded = QFileInfo(path).size() - sizeBefore;
    figures.changesWritten = lastWritten - line + 1;
    figures.changesTaken = int(appended.count() + reloaded.count());
    for (const TurnTimingApplication::Turn& turn :
         app->longest(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS") ? 5 : 0))
        out << "  turn " << turn.ms << " ms: " << turn.what << "\n";
    for (const TurnTimingApplication::Turn& turn : app->turns()) {
        figures.longestTurnMs = std::max(figures.longestTurnMs, turn.ms);
        if (turn.ms > frameMs)
            ++figures.turnsOverAFrame;
    }
    app->record(false);
    return figures;
}

// The longest turn while the shown log is replaced once by other text, until that text is in.
double measureRefill(FilePreview& pane, const QString& path)
{
    auto* view = qobject_cast<EditableTextFilePreview*>(pane.preview()->content());
    QByteArray text;
    int line = 1'000'000;
    while (text.size() < logSize)
        text += logLine(line++);
    QSignalSpy loaded(view, &EditableTextFilePreview::loaded);
    auto* app = static_cast<TurnTimingApplication*>(QCoreApplication::instance());
    app->record(true);
    {
        QFile file(path + QStringLiteral(".new"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData());
    }
    const QString first = QString::fromUtf8(logLine(1'000'000)).trimmed();
    if (!QTest::qWaitFor(
            [&] {
                return !loaded.isEmpty() && view->editor()->document()->firstBlock().text() == first &&
                       !view->editor()->isReadOnly() == view->isEditing();
            },
            60000))
        out << "the new text did not come\n";
    QTest::qWait(500);
    double longest = 0;
    for (const TurnTimingApplication::Turn& turn : app->turns())
        longest = std::max(longest, turn.ms);
    for (const TurnTimingApplication::Turn& turn :
         app->longest(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS") ? 5 : 0))
        out << "  refill turn " << turn.ms << " ms: " << turn.what << "\n";
    app->record(false);
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "--append") == 0 || std::strcmp(argv[1], "--rewrite") == 0))
        return writeLog(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                        std::strcmp(argv[1], "--append") == 0);
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    AppStoresFixture f;
    const QString root = f.makeFolder(QStringLiteral("w"));
    const Workspace w = f.addWorkspace(root);
    ViewFlag resizing;
    FilePreview pane(f.stores(), resizing);
    pane.resize(900, 700);
    pane.show();

    const Figures grown = measure(f, pane, w, root + QStringLiteral("/appended.log"), true);
    const double refillMs = measureRefill(pane, root + QStringLiteral("/appended.log"));
    const Figures rewritten = measure(f, pane, w, root + QStringLiteral("/rewritten.log"), false);
    out << "\ngoal: a log that only grows never holds a turn over one 60 Hz frame (16.7 ms)\n";
    out << "ms longest_turn_appended " << grown.longestTurnMs << "\n";
    out << "ms longest_turn_rewritten " << rewritten.longestTurnMs << "\n";
    out << "count turns_over_a_frame_appended " << grown.turnsOverAFrame << "\n";
    out << "count turns_over_a_frame_rewritten " << rewritten.turnsOverAFrame << "\n";
    out << "ms longest_turn_one_refill " << refillMs << "\n";
    out << "count changes_written_appended " << grown.changesWritten << "\n";
    out << "count changes_taken_appended " << grown.changesTaken << "\n";
    out << "count changes_written_rewritten " << rewritten.changesWritten << "\n";
    out << "count changes_taken_rewritten " << rewritten.changesTaken << "\n";
    out << "mb added_appended " << double(grown.bytesAdded) / (1 << 20) << "\n";
    out << "mb read_appended " << double(grown.bytesRead) / (1 << 20) << "\n";
    out << "mb file_read_appended " << double(grown.fileBytesRead) / (1 << 20) << "\n";
    out << "ratio all_bytes_read_per_byte_added_appended "
        << (grown.bytesAdded > 0 ? double(grown.bytesRead) / double(grown.bytesAdded) : 0) << "\n";
    out << "ratio file_bytes_read_per_byte_added_appended "
        << (grown.bytesAdded > 0 ? double(grown.fileBytesRead) / double(grown.bytesAdded) : 0) << "\n";
    out << "ms cpu_appended " << grown.cpuMs << "\n";
    out << "ms cpu_rewritten " << rewritten.cpuMs << "\n";
    out << "ratio cpu_appended_vs_rewritten " << (rewritten.cpuMs > 0 ? grown.cpuMs / rewritten.cpuMs : 0)
        << "\n";
    out.flush();
    return 0;
}
