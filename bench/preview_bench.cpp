// Selecting large files in the preview pane must not freeze the window. For a 50 MB binary, a 50 MB
// text file, a 5 MB Python file (the system's Python library) and a 15 MB pretty-printed JSON file
// (indent 2, 1.4 M lines) in turn, this measures the longest gap
// between the ticks of a 1 ms timer while the pane shows the file, until its text is in and coloured as
// far as the editor colours it (what is shown and the lines around it), and while it leaves it, beside the
// gap that reading the same file with QFile::readAll on the UI thread causes, in the same run. Each file is
// allowed 0.2 of its own read or one 60 Hz frame, whichever is longer; the figure is the worst file's. A 2 GB
// sparse text file follows on its own line. Beside each stall stands the wait a user has: the time from
// the selection until the file is shown as far as the stall's clock waits for it.
//
// With KAVRI_BENCH_TURNS set, the five longest event deliveries while each file opens are printed
// under it, with what received them, so a long stall can be told apart by where the time went; then
// the count and time of all deliveries by receiver, and how often each widget was painted.
//
// A file that does not finish opening (or leaving) within three minutes (the 15 MB JSON file takes tens of
// seconds) ends the bench with a line saying which and how far it got, and exit status 3, instead of waiting
// for ever.
//
// Usage: preview_bench   (run offscreen or under xvfb-run)

#include "../tests/app/AppStoresFixture.h"
#include "BenchSources.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "components/ViewFlag.h"
#include "platform/HeapPolicy.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/editor/CodeSyntaxHighlighter.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/TextPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

QTextStream out(stdout);

// The longest gap between ticks while `work` runs and until `done` holds, and whatever the view
// does right after.
double longestStallMs(const std::function<void()>& work, const std::function<bool()>& done)
{
    return StallMeter::longestStallMs(work, done, 100, 1);
}

void writeFile(const QString& path, qint64 size, bool text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    qint64 written = 0;
    int line = 0;
    while (written < size) {
        if (text) {
            chunk.clear();
            while (chunk.size() < (1 << 20))
                chunk += QByteArray("    value_") + QByteArray::number(line++) +
                         " = compute(value, index) + 42  # note\n";
        } else {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        }
        const qint64 n = std::min<qint64>(chunk.size(), size - written);
        file.write(chunk.constData(), n);
        written += n;
    }
}

// A JSON document of records pretty-printed with an indent of two, as formatters write it: ten lines a
// record.
void writePrettyJson(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray json = "[\n";
    for (int i = 0; json.size() < size; ++i) {
        if (i > 0)
            json += ",\n";
        const QByteArray n = QByteArray::number(i);
        json += "  {\n    \"id\": " + n + ",\n    \"name\": \"record " + n +
                "\",\n    \"active\": " + (i % 3 ? "true" : "false") +
                ",\n    \"score\": " + QByteArray::number(i * 0.25) +
                ",\n    \"tags\": [\n      \"alpha\",\n      \"beta\"\n    ],\n" +
                "    \"parent\": null\n  }";
    }
    json += "\n]\n";
    file.write(json);
}

constexpr qint64 giveUpMs = 180000;

// What the pane shows of the selected file, for the line that says where an open got stuck.
QString loadState(FilePreview& pane)
{
    if (!pane.preview())
        return QStringLiteral("no preview");
    QWidget* content = pane.preview()->content();
    if (auto* editable = qobject_cast<EditableTextFilePreview*>(content)) {
        const CodeTextEditor* editor = editable->codeEditor();
        return QStringLiteral("editor: loaded %1, screen coloured %2, colouring pending %3")
            .arg(editable->isLoaded())
            .arg(editor->isScreenColoured())
            .arg(editor->highlighter()->isColouringPending());
    }
    if (auto* plain = qobject_cast<TextPreview*>(content))
        return QStringLiteral("text view: loaded %1").arg(plain->isLoaded());
    return QString::fromLatin1(content ? content->metaObject()->className() : "no content");
}

[[noreturn]] void giveUp(FilePreview& pane, const QString& what)
{
    out << "FAILED: " << what << " did not finish within " << giveUpMs / 1000 << " s (" << loadState(pane)
        << ")\n";
    out.flush();
    std::_Exit(3);
}

bool contentLoaded(FilePreview& pane)
{
    if (!pane.preview())
        return false;
    QWidget* content = pane.preview()->content();
    // Its text is in and coloured as far as the editor colours it on its own (the lines around the
    // screen).
    if (auto* editable = qobject_cast<EditableTextFilePreview*>(content)) {
        const CodeTextEditor* editor = editable->codeEditor();
        return editable->isLoaded() && editor->isScreenColoured() &&
               !editor->highlighter()->isColouringPending();
    }
    if (auto* plain = qobject_cast<TextPreview*>(content))
        return plain->isLoaded();
    return true;
}

struct FileStalls
{
    // From the selection until the file is shown (its text in and coloured as far as the editor colours
    // it), the wait a user has.
    double untilShownMs = 0;
    double shownMs = 0;
    double readMs = 0;
    double leftMs = 0;
    double ratio() const { return readMs > 0 ? shownMs / readMs : 0; }
    // The longest stall showing or leaving the file over what it may take: 0.2 of the read, or one
    // 60 Hz frame when that is longer.
    double overAllowed() const { return std::max(shownMs, leftMs) / std::max(0.2 * readMs, frameMs); }
    static constexpr double frameMs = 1000.0 / 60;
};

// The longest stall while the pane shows the file at `path`, while the UI thread reads it, and while
// the pane leaves it for no selection.
FileStalls measureFile(AppStoresFixture& f, FilePreview& pane, const Workspace& w, const QString& path)
{
    FileStalls stalls;
    stalls.readMs = longestStallMs(
        [path] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            volatile qsizetype size = file.readAll().size();
            (void)size;
        },
        [] { return true; });
    f.navigation->setSelection(std::nullopt);
    QTest::qWait(50);
    auto* app = static_cast<TurnTimingApplication*>(QCoreApplication::instance());
    app->record(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS"));
    QElapsedTimer since;
    stalls.shownMs = longestStallMs(
        [&] {
            since.start();
            f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(path)});
        },
        [&] {
            if (since.elapsed() > giveUpMs)
                giveUp(pane, QStringLiteral("showing ") + path);
            if (!contentLoaded(pane))
                return false;
            stalls.untilShownMs = double(since.nsecsElapsed()) / 1e6;
            return true;
        });
    for (const TurnTimingApplication::Turn& turn : app->longest(5))
        out << "  turn " << turn.ms << " ms (" << turn.cpuMs << " ms processor, " << turn.minorFaults
            << " page faults, " << turn.waits << " waits, " << turn.preempted << " preempted): " << turn.what
            << "\n";
    if (qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS")) {
        // Turns of 2 ms or more in the order they came, with when each began: turns one after the other
        // with no wait between them hold back a timer together.
        for (const TurnTimingApplication::Turn& turn : app->turns()) {
            if (turn.ms >= 2)
                out << "  at " << turn.startMs << " ms, " << turn.ms << " ms (" << turn.cpuMs
                    << " ms processor): " << turn.what << "\n";
        }
        // All turns by what received them (those that took a millisecond or more in all), and how
        // often each widget was painted.
        QMap<QString, QPair<int, double>> byReceiver;
        for (const TurnTimingApplication::Turn& turn : app->turns()) {
            auto& [count, ms] = byReceiver[turn.what];
            ++count;
            ms += turn.ms;
        }
        for (auto it = byReceiver.cbegin(); it != byReceiver.cend(); ++it) {
            if (it->second >= 1)
                out << "  all turns: " << it->first << " x, " << it->second << " ms: " << it.key() << "\n";
        }
        for (auto it = app->paints().cbegin(); it != app->paints().cend(); ++it)
            out << "  painted " << it.value() << " x: " << it.key() << "\n";
    }
    app->record(false);
    // Leaving it: the pane lets the view and everything it holds go, timed until the view is deleted (a
    // long text goes a slice per turn first), so nothing of it is left to run while the next file is
    // read. The window's event loop deletes what was let go on its next turn; processEvents() here
    // does not, so a timer does it on every turn, as part of the time measured.
    const QPointer<QWidget> shown = pane.preview();
    QTimer deleter;
    deleter.setObjectName(QStringLiteral("deleter"));
    QObject::connect(&deleter, &QTimer::timeout,
                     [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
    deleter.start(0);
    app->record(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS"));
    stalls.leftMs = longestStallMs(
        [&] {
            since.start();
            f.navigation->setSelection(std::nullopt);
        },
        [&] {
            if (since.elapsed() > giveUpMs)
                giveUp(pane, QStringLiteral("leaving ") + path);
            return shown.isNull();
        });
    deleter.stop();
    for (const TurnTimingApplication::Turn& turn :
         app->longest(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS") ? 3 : 0))
        out << "  turn leaving it " << turn.ms << " ms (" << turn.cpuMs << " ms processor, "
            << turn.minorFaults << " page faults, " << turn.waits << " waits, " << turn.preempted
            << " preempted): " << turn.what << "\n";
    app->record(false);
    return stalls;
}

// The name a figure gives a file: "server.log" as server_log.
QByteArray figureName(const QString& file)
{
    return file.toLatin1().replace('.', '_');
}

void printFigures(const QList<QString>& names, const QList<FileStalls>& measured)
{
    double longestPreview = 0;
    double longestRead = 0;
    double worstRatio = 0;
    double longestLeaving = 0;
    double worstOverAllowed = 0;
    for (const FileStalls& stalls : measured) {
        worstOverAllowed = std::max(worstOverAllowed, stalls.overAllowed());
        longestLeaving = std::max(longestLeaving, stalls.leftMs);
        longestPreview = std::max(longestPreview, stalls.shownMs);
        longestRead = std::max(longestRead, stalls.readMs);
        worstRatio = std::max(worstRatio, stalls.ratio());
    }
    out << "\ngoal: longest_stall_vs_allowed <= 1, every file's longest stall showing and leaving it within "
           "0.2 of its UI-thread read or one 60 Hz frame (16.7 ms), whichever is longer (the worst file is "
           "the figure)\n";
    out << "ms longest_stall_preview " << longestPreview << "\n";
    out << "ms longest_stall_ui_thread_read " << longestRead << "\n";
    out << "ratio longest_stall_vs_ui_thread_read " << worstRatio << "\n";
    out << "ms longest_stall_leaving_a_file " << longestLeaving << "\n";
    out << "ratio longest_stall_vs_allowed " << worstOverAllowed << "\n";
    for (qsizetype i = 0; i < measured.size(); ++i)
        out << "ms until_shown_" << figureName(names.at(i)) << " " << measured.at(i).untilShownMs << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    AppStoresFixture f;
    const QString root = f.makeFolder(QStringLiteral("w"));
    struct Case
    {
        QString name;
        qint64 size;
        bool text;
    };
    const QString json = QStringLiteral("records.json");
    const QList<Case> cases{{QStringLiteral("blob.bin"), 50 << 20, false},
                            {QStringLiteral("server.log"), 50 << 20, true},
                            {QStringLiteral("module.py"), 5 << 20, true},
                            {json, 15'000'000, true}};
    for (const Case& c : cases) {
        const QString path = root + QLatin1Char('/') + c.name;
        if (c.name.endsWith(QLatin1String(".py"))) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(BenchSources::pythonLibrary(c.size).toUtf8());
        } else if (c.name == json) {
            writePrettyJson(path, c.size);
        } else {
            writeFile(path, c.size, c.text);
        }
    }
    const Workspace w = f.addWorkspace(root);

    ViewFlag resizing;
    FilePreview pane(f.stores(), resizing);
    pane.resize(900, 700);
    pane.show();

    QList<FileStalls> measured;
    QList<QString> names;
    for (const Case& c : cases) {
        const FileStalls stalls = measureFile(f, pane, w, root + QLatin1Char('/') + c.name);
        out << c.name << ": shown after " << stalls.untilShownMs << " ms, longest stall " << stalls.shownMs
            << " ms showing it, " << stalls.readMs << " ms reading it on the UI thread, ratio "
            << stalls.ratio() << "; " << stalls.leftMs << " ms leaving it; " << stalls.overAllowed()
            << " of what it may take\n";
        measured << stalls;
        names << c.name;
    }
    // A 2 GB sparse text file: too large to edit, it opens read-only with its head only.
    const QString sparse = root + QStringLiteral("/sparse.txt");
    {
        QFile file(sparse);
        file.open(QIODevice::WriteOnly);
        file.resize(qint64(2) << 30);
    }
    f.navigation->setSelection(std::nullopt);
    QTest::qWait(50);
    app.record(qEnvironmentVariableIsSet("KAVRI_BENCH_TURNS"));
    QElapsedTimer since;
    double sparseShownMs = 0;
    const double sparseStall = longestStallMs(
        [&] {
            since.start();
            f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(sparse)});
        },
        [&] {
            if (since.elapsed() > giveUpMs)
                giveUp(pane, QStringLiteral("showing ") + sparse);
            if (!contentLoaded(pane))
                return false;
            sparseShownMs = double(since.nsecsElapsed()) / 1e6;
            return true;
        });
    for (const TurnTimingApplication::Turn& turn : app.longest(5))
        out << "  turn " << turn.ms << " ms (" << turn.cpuMs << " ms processor, " << turn.minorFaults
            << " page faults, " << turn.waits << " waits, " << turn.preempted << " preempted): " << turn.what
            << "\n";
    app.record(false);
    out << "sparse.txt (2 GB): shown after " << sparseShownMs << " ms, longest stall " << sparseStall
        << " ms showing it\n";
    out << "goal: longest_stall_2gb < 50\n";
    printFigures(names, measured);
    out << "ms longest_stall_2gb " << sparseStall << "\n";
    out << "ms until_shown_2gb " << sparseShownMs << "\n";
    out.flush();
    return 0;
}
