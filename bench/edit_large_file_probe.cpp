// A check of the whole application on pressing Edit in the preview, for the files it is slowest on:
// JSON nested 256 deep (1 MiB and 4 MiB, each on one line), 10 MB of JSON with one key a line, 10 MB
// and 15.7 MB of JSON on one line, 15 MB of JSON laid out two spaces a level, 10 MB of text on one line,
// 10 MB of Python, 15 MB of a minified script (lines of 8,000 characters) and 15 MB of Markdown
// sections. Each file is shown in the preview of a fresh application (a child process of this one, with
// a home of its own), timed until shown whole, with the longest stall while it opens and the resident
// memory it added. 2 s after it is shown the Edit button is clicked, the time until keys can change the
// text (or until the preview has said why the file opens read-only, a row of its own) is printed, and
// the longest gap between the ticks of a timer on the window's thread is measured until then and 1.5 s
// after, which covers the layout and painting it caused. Done is then clicked with nothing typed,
// measured until the text is shown as viewing shows it again (for JSON, its laid-out form, filled in)
// and 1.5 s after. Edit is clicked once more, a space is typed at the start of the text (JSON stays
// JSON), measured the same way, the text is saved, and Done is measured again; last (for a file that
// opens read-only too), the folder is selected in place of the file, measured until the preview is gone. Run
// under Xvfb with a fresh home:
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/edit_large_file_probe [case]
//
// Goals: every longest stall after Edit or Done <= 100 ms; every keystroke's <= 16 ms.

#include "AppProbe.h"
#include "BenchSources.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "platform/HeapPolicy.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/PlainTextFeeder.h"
#include "stores/AppNavigationStore.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QToolButton>

#include <cstdio>

namespace {

struct Case
{
    const char* name;
    const char* file;
    QByteArray (*make)();
};

QByteArray keyPerLine(qsizetype bytes)
{
    QByteArray json = "{\n";
    for (int i = 0; json.size() < bytes; ++i)
        json +=
            "  \"key_" + QByteArray::number(i) + "\": \"value number " + QByteArray::number(i * 7) + "\",\n";
    json += "  \"last\": 0\n}\n";
    return json;
}

// Records as a minified export holds them, all on one line.
QByteArray recordsOnOneLine(qsizetype bytes)
{
    QByteArray json = "[";
    for (int i = 0; json.size() < bytes; ++i)
        json += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item " + QByteArray::number(i) +
                "\",\"tags\":[\"alpha\",\"beta\"],\"price\":" + QByteArray::number(i % 1000) +
                ".5,\"active\":true},";
    json.chop(1);
    return json + "]";
}

QByteArray wordsOnOneLine(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 64);
    for (int i = 0; text.size() < bytes; ++i)
        text += "word" + QByteArray::number(i % 977) + " and some more text ";
    return text + "\n";
}

// Records as a formatter lays them out, two spaces a level: about 11 bytes a line.
QByteArray recordsPretty(qsizetype bytes)
{
    QByteArray json = "[\n";
    for (int i = 0; json.size() < bytes; ++i)
        json += "  {\n    \"id\": " + QByteArray::number(i) + ",\n    \"name\": \"item " +
                QByteArray::number(i) +
                "\",\n    \"tags\": [\n      \"alpha\",\n      \"beta\"\n    ],\n    \"price\": " +
                QByteArray::number(i % 1000) + ".5,\n    \"active\": true\n  },\n";
    json.chop(2);
    return json + "\n]\n";
}

// A minified script: statements run together on lines of about 8,000 characters (short enough to edit).
QByteArray minifiedScript(qsizetype bytes)
{
    QByteArray code;
    code.reserve(bytes + 8192);
    QByteArray line;
    for (int i = 0; code.size() < bytes; ++i) {
        line += "function f" + QByteArray::number(i) + "(a,b){var c=a*" + QByteArray::number(i % 97) +
                ";if(c>b){return \"big\"+c}return 'small'+b};";
        if (line.size() >= 8000) {
            code += line + '\n';
            line.clear();
        }
    }
    return code + line + '\n';
}

// Notes of many sections, each a heading, a paragraph and a short list.
QByteArray markdownSections(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 512);
    for (int i = 0; text.size() < bytes; ++i)
        text += "## Section " + QByteArray::number(i) +
                "\n\nSome prose about the topic of this part, with *emphasis* and `code` in it.\n\n"
                "- first point\n- second point\n\n";
    return text;
}

QByteArray python(qsizetype bytes)
{
    QByteArray code;
    code.reserve(bytes + 256);
    for (int i = 0; code.size() < bytes; ++i)
        code += "def handler_" + QByteArray::number(i) + "(request, limit=" + QByteArray::number(i % 100) +
                "):\n    # serve the request\n    items = [x * 2 for x in range(limit)]\n"
                "    return {\"status\": \"ok\", \"count\": len(items)}\n\n";
    return code;
}

const Case cases[] = {
    {"json_nested_1mib", "nested.json", [] { return BenchSources::nestedArrays(1024); }},
    {"json_nested_4mib", "nested.json", [] { return BenchSources::nestedArrays(4096); }},
    {"json_10mb_key_per_line", "keys.json", [] { return keyPerLine(10'000'000); }},
    {"json_10mb_one_line", "records.json", [] { return recordsOnOneLine(10'000'000); }},
    {"json_15_7mb_one_line", "records.json", [] { return recordsOnOneLine(15'700'000); }},
    {"json_15mb_pretty_indent_2", "records.json", [] { return recordsPretty(15'000'000); }},
    {"text_10mb_one_line", "words.txt", [] { return wordsOnOneLine(10'000'000); }},
    {"python_10mb", "handlers.py", [] { return python(10'000'000); }},
    {"script_15mb_minified", "bundle.js", [] { return minifiedScript(15'000'000); }},
    {"markdown_15mb_sections", "notes.md", [] { return markdownSections(15'000'000); }},
};

QToolButton* headerButton(QWidget& window, QLatin1String text)
{
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

QToolButton* editButton(QWidget& window)
{
    return headerButton(window, QLatin1String("Edit"));
}

// Viewing again, and the text as viewing shows it wholly in the editor.
bool showsSavedText(EditableTextFilePreview* view)
{
    if (!view)
        return true;
    const auto* feeder = view->findChild<PlainTextFeeder*>();
    return !view->isEditing() && !view->codeEditor()->isHandingOver() && feeder && !feeder->isFilling() &&
           !feeder->isDraining();
}

// Clicks Done and prints the longest stall until the saved text shows as viewing shows it.
bool measureDone(TurnTimingApplication& app, KavriApplication& kavri, QPointer<EditableTextFilePreview>& view,
                 const char* label, const char* name)
{
    QToolButton* done = headerButton(kavri.mainWindow(), QLatin1String("Done"));
    if (!done) {
        std::printf("no Done button\n");
        return false;
    }
    const double stall = AppProbe::measure(
        app, label, [&] { done->click(); }, [&] { return showsSavedText(view); }, 1500);
    if (!view) {
        std::printf("the preview went away\n");
        return false;
    }
    std::printf("ms longest_stall_%s_%s %.1f\n", label, name, stall);
    return true;
}

// Clicks Edit and waits until the editor holds the file's text.
bool editAgain(KavriApplication& kavri, QPointer<EditableTextFilePreview>& view)
{
    QToolButton* edit = nullptr;
    if (!AppProbe::waitFor(
            [&] {
                edit = editButton(kavri.mainWindow());
                return edit && edit->isEnabled();
            },
            60000))
        return false;
    edit->click();
    return AppProbe::waitFor(
               [&] { return !view || (view->isEditing() && !view->codeEditor()->isHandingOver()); }, 60000) &&
           view;
}

int runCase(TurnTimingApplication& app, const Case& c)
{
    const QString root = QDir::homePath() + QStringLiteral("/Projects/large");
    const QString path = root + QLatin1Char('/') + QLatin1String(c.file);
    AppProbe::write(path, c.make());

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    std::printf("%s: %lld bytes\n", c.name, QFileInfo(path).size());
    QPointer<EditableTextFilePreview> view;
    const double residentBefore = AppProbe::residentMiB();
    QElapsedTimer clock;
    double shownMs = -1;
    // Shown whole: the text as viewing shows it (JSON laid out) is all in the editor.
    const double openStall = AppProbe::measure(
        app, "open",
        [&] {
            clock.start();
            kavri.stores().navigation->setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
        },
        [&] {
            if (clock.elapsed() > 300000)
                return true;
            view = kavri.mainWindow().findChild<EditableTextFilePreview*>();
            const bool shown = view && view->isLoaded() &&
                               view->document().activity() == TextFileDocument::Activity::idle &&
                               editButton(kavri.mainWindow()) && editButton(kavri.mainWindow())->isEnabled();
            if (shown)
                shownMs = double(clock.nsecsElapsed()) / 1e6;
            return shown;
        },
        0);
    if (shownMs < 0) {
        std::printf("the file was not shown\n");
        return 1;
    }
    std::printf("ms until_shown_%s %.0f\n", c.name, shownMs);
    std::printf("ms longest_stall_open_%s %.1f\n", c.name, openStall);
    std::printf("mb rss_added_shown_%s %.1f\n", c.name, AppProbe::residentMiB() - residentBefore);
    AppProbe::waitFor([] { return false; }, 2000);

    // From the click until keys can change the text (edit mode on, the text handed to the editor, the
    // editor taking keys), or until the preview has said why the file opens read-only.
    QToolButton* edit = editButton(kavri.mainWindow());
    QElapsedTimer editClock;
    double untilAnswerMs = -1;
    const double stall = AppProbe::measure(
        app, "edit",
        [&] {
            editClock.start();
            edit->click();
        },
        [&] {
            const bool answered = !view ||
                                  (view->isEditing() && !view->codeEditor()->isHandingOver() &&
                                   !view->editor()->isReadOnly()) ||
                                  (!view->isEditing() && view->errorMessage().has_value());
            if (answered && untilAnswerMs < 0)
                untilAnswerMs = double(editClock.nsecsElapsed()) / 1e6;
            return answered;
        },
        1500);
    if (!view) {
        std::printf("the preview went away\n");
        return 1;
    }
    // A file that opens read-only is a row of its own: nothing was handed to the editor for typing.
    const char* row = view->isEditing() ? "edit" : "edit_opens_read_only";
    std::printf("ms longest_stall_%s_%s %.1f\n", row, c.name, stall);
    std::printf("ms %s_%s %.1f\n", view->isEditing() ? "edit_until_typing" : "edit_until_read_only_said",
                c.name, untilAnswerMs);
    // The folder is selected in place of the file: the preview lets go of its texts.
    const auto measureClose = [&] {
        AppProbe::waitFor([] { return false; }, 500);
        const double closed = AppProbe::measure(
            app, "close",
            [&] {
                kavri.stores().navigation->setSelection(
                    WorkspaceNode{workspace->id, QUrl::fromLocalFile(root)});
            },
            [&] { return !view; }, 1500);
        std::printf("ms longest_stall_close_%s %.1f\n", c.name, closed);
    };
    // A check may hold the window open a while longer, for an accessibility client to read it.
    const int lingerMs = qEnvironmentVariableIntValue("KAVRI_PROBE_LINGER_MS");
    if (!view->isEditing()) {
        std::printf("opens read-only: %s\n", qPrintable(view->errorMessage().value_or(QStringLiteral("?"))));
        std::fflush(stdout);
        AppProbe::waitFor([] { return false; }, lingerMs);
        measureClose();
        return 0;
    }
    AppProbe::waitFor([] { return false; }, 500);
    if (!measureDone(app, kavri, view, "done", c.name))
        return 1;
    AppProbe::waitFor([] { return false; }, 500);
    if (!editAgain(kavri, view)) {
        std::printf("edit mode did not begin again\n");
        return 1;
    }
    QPlainTextEdit* editor = view->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::Start);
    AppProbe::waitFor([] { return false; }, 500);
    const double typed = AppProbe::measure(
        app, "type", [&] { QTest::keyClick(editor, Qt::Key_Space); }, [] { return true; }, 300);
    std::printf("ms longest_stall_type_%s %.1f\n", c.name, typed);
    // Saved as the window's Save File saves: through the pane's edit controller.
    kavri.mainWindow().findChild<PreviewEditController*>()->save();
    if (!AppProbe::waitFor([&] { return !view || (!view->isSaving() && !view->isDirty()); }, 60000) ||
        !view) {
        std::printf("the edit was not saved\n");
        return 1;
    }
    AppProbe::waitFor([] { return false; }, 500);
    if (!measureDone(app, kavri, view, "done_saved", c.name))
        return 1;
    if (!view->source().startsWith(QLatin1Char(' ')))
        std::printf("the saved text lacks the typed space\n");
    measureClose();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    if (argc > 1) {
        TurnTimingApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Kavri"));
        QApplication::setApplicationName(QStringLiteral("Kavri"));
        for (const Case& c : cases)
            if (qstrcmp(argv[1], c.name) == 0)
                return runCase(app, c);
        std::printf("no case %s\n", argv[1]);
        return 2;
    }
    // Each file in a fresh application, so that one file's edits and memory never meet the next's.
    QCoreApplication app(argc, argv);
    QStringList figures;
    int failed = 0;
    for (const Case& c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = QDir::homePath() + QStringLiteral("/") + QLatin1String(c.name);
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(c.name)});
        child.waitForFinished(600000);
        const QString output = QString::fromLocal8Bit(child.readAll());
        std::printf("%s", qPrintable(output));
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("ms ")))
                figures << line;
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failed;
        std::fflush(stdout);
    }
    for (const QString& line : figures)
        std::printf("%s\n", qPrintable(line));
    return failed == 0 ? 0 : 1;
}
