// One probe over the preview's whole matrix: every kind of file a user opens (plain text, a log, Python,
// Markdown of sections, Markdown of one long list, JSON pretty-printed and on one line, a minified
// script, a binary file) at 1, 15 and 50 MB, each through the actions a user takes on it: select, Edit,
// type, Save, Done, Revert, another program's rewrite, another program's append, select another file.
// Each file runs in a fresh application (a child process with a home of its own). For each cell it
// prints the longest turn of the window's thread (the longest the loop went without turning a 5 ms
// timer), the time until the user sees the result, and the resident memory the action added once it
// settled, as one table whose goal is 100 ms in every cell:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/preview_matrix_probe [--kinds=text,log]
//       [--sizes=1,15] [--actions=select,edit] [--timeout=120]
//
// Sizes default to 1 and 15 MB (--sizes=1,15,50 adds the 50 MB files). An action that does not finish
// within --timeout seconds prints "timeout" and ends that file's run; a kind without an action (a binary
// file has no Edit) prints "n/a". With --editors, the three 15 MB files a user compared beside other
// editors (JSON pretty-printed, plain text, the minified script; --kinds= picks others) are shown in
// this application, mousepad and gedit, each timed until the screen holds still (see EditorRace.h).

#include "AppProbe.h"
#include "EditorRace.h"
#include "MatrixFiles.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "platform/HeapPolicy.h"
#include "preview/PreviewEditControls.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/MarkdownView.h"
#include "preview/editor/PlainTextFeeder.h"
#include "preview/editor/TextPreview.h"
#include "stores/AppNavigationStore.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QToolButton>

#include <cstdio>

namespace {

const QStringList allActions{
    QStringLiteral("select"),  QStringLiteral("edit"),   QStringLiteral("type"),
    QStringLiteral("save"),    QStringLiteral("done"),   QStringLiteral("revert"),
    QStringLiteral("rewrite"), QStringLiteral("append"), QStringLiteral("select_other")};

QStringList listOption(const QStringList& args, const QString& option, const QStringList& fallback)
{
    for (const QString& arg : args)
        if (arg.startsWith(option))
            return arg.mid(option.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return fallback;
}

const MatrixFiles::Kind* kindNamed(const QString& name)
{
    for (const MatrixFiles::Kind& kind : MatrixFiles::kinds())
        if (name == QLatin1String(kind.name))
            return &kind;
    return nullptr;
}

// One cell as the child prints it: "cell <action> <turn ms> <seen ms> <MB added>", or a word in place
// of the figures.
void printCell(const QString& action, double turn, double seen, double added)
{
    std::printf("cell %s %.1f %.0f %.1f\n", qPrintable(action), turn, seen, added);
    std::fflush(stdout);
}

void printCellWord(const QString& action, const char* word)
{
    std::printf("cell %s %s\n", qPrintable(action), word);
    std::fflush(stdout);
}

class Cell
{
public:
    Cell(TurnTimingApplication& app, KavriApplication& kavri, int timeoutMs)
        : m_app(app), m_kavri(kavri), m_timeoutMs(timeoutMs)
    {}

    // Runs `step`, then the loop until `done` and a settling second after; prints the cell. False on a
    // timeout, which ends the file's run.
    bool run(const QString& action, const std::function<void()>& step, const std::function<bool()>& done)
    {
        AppProbe::waitFor([] { return false; }, 300);
        const double before = AppProbe::residentMiB();
        QElapsedTimer clock;
        double seen = -1;
        bool timedOut = false;
        m_app.record(true);
        const double turn = StallMeter::longestStallMs(
            [&] {
                clock.start();
                step();
            },
            [&] {
                if (done()) {
                    seen = double(clock.nsecsElapsed()) / 1e6;
                    return true;
                }
                if (clock.elapsed() > m_timeoutMs) {
                    timedOut = true;
                    return true;
                }
                return false;
            },
            1000);
        m_app.record(false);
        if (timedOut) {
            printCellWord(action, "timeout");
            return false;
        }
        for (const auto& t : m_app.longest(2))
            std::printf("  %s: turn %.1f ms at %.0f ms: %s\n", qPrintable(action), t.ms, t.startMs,
                        qPrintable(t.what));
        printCell(action, turn, seen, AppProbe::residentMiB() - before);
        return true;
    }

private:
    TurnTimingApplication& m_app;
    KavriApplication& m_kavri;
    int m_timeoutMs;
};

QToolButton* controlButton(MainWindow& window, const char* which)
{
    for (PreviewEditControls* controls : window.findChildren<PreviewEditControls*>()) {
        QToolButton* button = qstrcmp(which, "edit") == 0     ? controls->editButton()
                              : qstrcmp(which, "save") == 0   ? controls->saveButton()
                              : qstrcmp(which, "revert") == 0 ? controls->revertButton()
                                                              : controls->doneButton();
        if (button && button->isVisible())
            return button;
    }
    return nullptr;
}

// All the view does for what it shows is done: read, handed to the editor or rendered, coloured where
// it is on screen, no step of the document under way.
bool settled(EditableTextFilePreview* view)
{
    if (!view || !view->isLoaded() || view->document().activity() != TextFileDocument::Activity::idle)
        return false;
    if (view->codeEditor()->isHandingOver())
        return false;
    const auto* feeder = view->findChild<PlainTextFeeder*>();
    if (feeder && (feeder->isFilling() || feeder->isDraining()))
        return false;
    if (auto* markdown = qobject_cast<MarkdownView*>(view->markdownView());
        markdown && markdown->isVisible() && (markdown->isBuilding() || markdown->isRendering()))
        return false;
    if (view->editor()->isVisible() && !view->codeEditor()->isScreenColoured())
        return false;
    return true;
}

// Copies `from` over `to` in another process, as another program's rewrite or append does.
void otherProgram(const QString& command)
{
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}

int runFile(TurnTimingApplication& app, const MatrixFiles::Kind& kind, int megabytes,
            const QStringList& actions, int timeoutMs)
{
    const QString root = QDir::homePath() + QStringLiteral("/Projects/matrix");
    const QString path = root + QLatin1Char('/') + QLatin1String(kind.file);
    const QString other = root + QStringLiteral("/other.txt");
    const QByteArray bytes = kind.make(qsizetype(megabytes) * 1'000'000);
    AppProbe::write(path, bytes);
    AppProbe::write(path + QStringLiteral(".rewritten"), MatrixFiles::rewritten(bytes));
    AppProbe::write(path + QStringLiteral(".tail"), kind.tail());
    AppProbe::write(other, "A small file to select after the large one.\n");
    // The helper files are hidden from the tree by living outside it.
    const QString helpers = QDir::homePath() + QStringLiteral("/helpers");
    QDir().mkpath(helpers);
    QFile::rename(path + QStringLiteral(".rewritten"), helpers + QStringLiteral("/rewritten"));
    QFile::rename(path + QStringLiteral(".tail"), helpers + QStringLiteral("/tail"));

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    std::printf("%s %d MB: %lld bytes\n", kind.name, megabytes, QFileInfo(path).size());
    MainWindow& window = kavri.mainWindow();
    AppNavigationStore& navigation = *kavri.stores().navigation;
    Cell cell(app, kavri, timeoutMs);
    QPointer<EditableTextFilePreview> view;
    QPointer<TextPreview> plain;
    int reloads = 0;
    const auto findView = [&] {
        if (!view && (view = window.findChild<EditableTextFilePreview*>())) {
            QObject::connect(view, &EditableTextFilePreview::loaded, [&] { ++reloads; });
            QObject::connect(&view->document(), &TextFileDocument::refreshed, [&] { ++reloads; });
        }
        if (!plain && (plain = window.findChild<TextPreview*>()))
            QObject::connect(plain, &TextPreview::loaded, [&] { ++reloads; });
    };
    const auto shown = [&] {
        findView();
        if (plain)
            return plain->isLoaded();
        if (!settled(view))
            return false;
        QToolButton* edit = controlButton(window, "edit");
        return view->isEditing() || (edit && edit->isEnabled()) || view->errorMessage().has_value();
    };
    const auto wants = [&](const char* action) { return actions.contains(QLatin1String(action)); };
    const auto click = [&](const char* which) {
        if (QToolButton* button = controlButton(window, which))
            button->click();
    };
    const auto editing = [&] { return view && view->isEditing() && settled(view); };
    const auto clean = [&] { return view && !view->isDirty() && !view->isSaving() && settled(view); };
    const auto typeText = [&] {
        QPlainTextEdit* editor = view->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClicks(editor, QStringLiteral("typed "));
    };

    if (!cell.run(
            QStringLiteral("select"),
            [&] {
                navigation.setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
            },
            shown))
        return 3;
    const bool editable = view && !plain;
    const auto notApplicable = [&](const char* action) {
        if (wants(action))
            printCellWord(QLatin1String(action), "n/a");
    };
    bool canEdit = false;
    if (editable && (wants("edit") || wants("type") || wants("save") || wants("done") || wants("revert"))) {
        if (!cell.run(
                QStringLiteral("edit"), [&] { click("edit"); },
                [&] { return editing() || (view && view->errorMessage().has_value() && settled(view)); }))
            return 3;
        canEdit = view && view->isEditing();
        if (!canEdit)
            std::printf("opens read-only: %s\n",
                        qPrintable(view->errorMessage().value_or(QStringLiteral("?"))));
    }
    if (canEdit) {
        if (!cell.run(QStringLiteral("type"), typeText, [&] { return view && view->isDirty(); }))
            return 3;
        if (!cell.run(
                QStringLiteral("save"), [&] { click("save"); }, clean))
            return 3;
        if (!cell.run(
                QStringLiteral("done"), [&] { click("done"); },
                [&] { return view && !view->isEditing() && shown(); }))
            return 3;
        // Edit and type again, unmeasured, for the revert to throw away.
        click("edit");
        if (!AppProbe::waitFor(editing, timeoutMs))
            return 3;
        typeText();
        if (!cell.run(
                QStringLiteral("revert"), [&] { click("revert"); }, clean))
            return 3;
        click("done");
        if (!AppProbe::waitFor([&] { return view && !view->isEditing() && shown(); }, timeoutMs))
            return 3;
    } else {
        // A binary file has no Edit; a file that opens read-only has nothing to type, save or revert.
        for (const char* action : {"edit", "type", "save", "done", "revert"}) {
            if (!editable)
                notApplicable(action);
            else if (qstrcmp(action, "edit") != 0 && wants(action))
                printCellWord(QLatin1String(action), "read_only");
        }
    }
    const QString quotedPath = QLatin1Char('\'') + path + QLatin1Char('\'');
    if (plain) {
        // The read-only view of other files reads its file again on a tree load, not when the file
        // changes: another program's writes show after the next one.
        for (const char* action : {"rewrite", "append"})
            if (wants(action))
                printCellWord(QLatin1String(action), "not_followed");
    } else if (wants("rewrite")) {
        const int before = reloads;
        if (!cell.run(
                QStringLiteral("rewrite"),
                [&] { otherProgram(QStringLiteral("cat '%1/rewritten' > %2").arg(helpers, quotedPath)); },
                [&] { return reloads > before && shown(); }))
            return 3;
    }
    if (!plain && wants("append")) {
        const int before = reloads;
        if (!cell.run(
                QStringLiteral("append"),
                [&] { otherProgram(QStringLiteral("cat '%1/tail' >> %2").arg(helpers, quotedPath)); },
                [&] { return reloads > before && shown(); }))
            return 3;
    }
    if (wants("select_other")) {
        QPointer<QWidget> old = view ? static_cast<QWidget*>(view) : static_cast<QWidget*>(plain);
        if (!cell.run(
                QStringLiteral("select_other"),
                [&] {
                    navigation.setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(other)});
                },
                [&] {
                    if (old && old->isVisible())
                        return false;
                    auto* next = window.findChild<EditableTextFilePreview*>();
                    return next && settled(next);
                }))
            return 3;
    }
    return 0;
}

struct Row
{
    QString kind;
    int megabytes = 0;
    QMap<QString, QString> cells; // action → "turn / seen / MB" or a word
    double worst = 0;
};

int runParent(const QStringList& args)
{
    const QStringList kinds = listOption(args, QStringLiteral("--kinds="), [] {
        QStringList names;
        for (const MatrixFiles::Kind& kind : MatrixFiles::kinds())
            names << QLatin1String(kind.name);
        return names;
    }());
    const QStringList sizes =
        listOption(args, QStringLiteral("--sizes="), {QStringLiteral("1"), QStringLiteral("15")});
    const QStringList actions = listOption(args, QStringLiteral("--actions="), allActions);
    const int timeoutS =
        listOption(args, QStringLiteral("--timeout="), {QStringLiteral("120")}).first().toInt();
    QList<Row> rows;
    for (const QString& size : sizes) {
        for (const QString& kindName : kinds) {
            if (!kindNamed(kindName)) {
                std::printf("no kind %s\n", qPrintable(kindName));
                continue;
            }
            Row row{kindName, size.toInt(), {}, 0};
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const QString home = QDir::homePath() + QStringLiteral("/matrix-%1-%2").arg(kindName, size);
            QDir(home).removeRecursively();
            QDir().mkpath(home);
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--cell"), kindName, size, actions.join(QLatin1Char(',')),
                         QString::number(timeoutS)});
            // A cell's own timeout is checked between the window's turns; a turn that never ends is
            // caught here: no cell printed within the timeout (and the file's making and the start, for
            // the first) ends the run, and the cell it was on prints "timeout".
            QByteArray output;
            QElapsedTimer sinceCell;
            sinceCell.start();
            bool first = true;
            bool stuck = false;
            while (child.state() != QProcess::NotRunning) {
                child.waitForReadyRead(1000);
                const QByteArray chunk = child.readAll();
                std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
                std::fflush(stdout);
                output += chunk;
                if (chunk.contains("\ncell ") || chunk.startsWith("cell ")) {
                    sinceCell.restart();
                    first = false;
                }
                if (sinceCell.elapsed() > (timeoutS + (first ? 120 : 30)) * 1000) {
                    stuck = true;
                    child.kill();
                    child.waitForFinished(5000);
                    std::printf("%s %s MB: no cell within %d s, stopped\n", qPrintable(kindName),
                                qPrintable(size), timeoutS);
                }
            }
            output += child.readAll();
            for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
                if (!line.startsWith(QLatin1String("cell ")))
                    continue;
                const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (parts.size() == 5) {
                    row.cells.insert(parts[1],
                                     QStringLiteral("%1 / %2 / %3").arg(parts[2], parts[3], parts[4]));
                    row.worst = std::max(row.worst, parts[2].toDouble());
                } else if (parts.size() == 3) {
                    row.cells.insert(parts[1], parts[2]);
                    if (parts[2] == QLatin1String("timeout"))
                        row.worst = std::max(row.worst, double(timeoutS) * 1000);
                }
            }
            // An action the run never reached (it ended early) says so.
            for (const QString& action : actions) {
                if (row.cells.contains(action))
                    continue;
                row.cells.insert(action, stuck ? QStringLiteral("timeout") : QStringLiteral("not reached"));
                if (stuck)
                    row.worst = std::max(row.worst, double(timeoutS) * 1000);
                stuck = false;
            }
            rows << row;
            QDir(home).removeRecursively();
        }
    }
    std::printf(
        "\nEach cell: longest turn ms / until shown ms / resident MB added (goal: turn <= 100 ms)\n\n");
    std::printf("| kind | MB |");
    for (const QString& action : actions)
        std::printf(" %s |", qPrintable(action));
    std::printf("\n|---|---|");
    for (int i = 0; i < actions.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    int overGoal = 0;
    for (const Row& row : std::as_const(rows)) {
        std::printf("| %s | %d |", qPrintable(row.kind), row.megabytes);
        for (const QString& action : actions) {
            const QString text = row.cells.value(action);
            const bool over =
                text.contains(QLatin1Char('/')) && text.split(QLatin1Char(' ')).first().toDouble() > 100;
            overGoal += over || text == QLatin1String("timeout") ? 1 : 0;
            std::printf(" %s%s |", qPrintable(text), over ? " !" : "");
        }
        std::printf("\n");
    }
    std::printf("\n");
    for (const Row& row : std::as_const(rows))
        std::printf("ms longest_turn_%s_%dmb %.1f\n", qPrintable(row.kind), row.megabytes, row.worst);
    std::printf("cells_over_100ms %d\n", overGoal);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    if (argc >= 6 && qstrcmp(argv[1], "--cell") == 0) {
        TurnTimingApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Kavri"));
        QApplication::setApplicationName(QStringLiteral("Kavri"));
        const MatrixFiles::Kind* kind = kindNamed(QString::fromLocal8Bit(argv[2]));
        if (!kind)
            return 2;
        return runFile(app, *kind, QByteArray(argv[3]).toInt(),
                       QString::fromLocal8Bit(argv[4]).split(QLatin1Char(',')),
                       QByteArray(argv[5]).toInt() * 1000);
    }
    if (argc >= 3 && qstrcmp(argv[1], "--shown-on-screen") == 0) {
        TurnTimingApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Kavri"));
        QApplication::setApplicationName(QStringLiteral("Kavri"));
        return EditorRace::runKavriSide(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--editors")))
        return EditorRace::run(args);
    return runParent(args);
}
