// The code editor as the preview pane opens and edits a file, against a plain QPlainTextEdit.
//
// Opening: a 10 MB Python file (the system's Python library, its modules joined) and a 1,000,000-line,
// 60.3 MB server log, each selected in the preview pane and timed until the whole text is in the editor,
// what is on screen is coloured, and painted; then again once the editor has coloured all it colours
// on its own (the lines around the screen, on later turns: lines never shown are not coloured), with
// the memory read at both points. Beside it the same file read and put into a QPlainTextEdit with
// setPlainText() and painted, which has nothing more to do after. Then, for the Python file, each side is
// read to its end, a page at a time from the top, each page painted and, in the preview, the next page
// turned only once the page and the lines around it are coloured, as a reader at reading speed leaves
// them; the memory is read once the last page is shown and nothing is left to colour: every line of the
// file has been on screen and coloured. The lines holding colours then are printed, and the goal is the
// plain view's memory and the memory of those colours' formats. Each side runs in a fresh
// process of its own (this program started again), so the resident memory each adds is its own. The two sides
// of a pair run one right after the other, in turns which goes first; the figure is the median of the pairs'
// ratios, so that a slow moment of the shared machine weighs on the pair it falls in, not on one side's best.
//
// Typing: in the preview pane's editor, in edit mode, a character typed and taken back with Backspace
// in turn in the middle of a 100,000-line and of a 1,000-line file, each key timed until the pane has
// handled it (its unsaved-edits check included) and repainted. Every Backspace brings the text back
// to its saved length and content. Both files are open at once, in two panes that take the keys in
// alternating blocks of ten.
//
// Usage: editor_bench [--only read_memory]   (run offscreen or under xvfb-run; --only read_memory runs
// just the pairs that read the 10 MB Python file to its end, and prints their memory)

#include "BenchSources.h"
#include "ResidentMemory.h"

#include "../tests/app/AppStoresFixture.h"
#include "components/ViewFlag.h"
#include "platform/HeapPolicy.h"
#include "preview/FilePreview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeSyntaxHighlighter.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);

constexpr int timeoutMs = 120000;
// Pairs of opening runs per file, after a first pair that warms the caches.
constexpr int openRuns = 5;

QString cLikeSource(qsizetype minimumLength, int maximumLines)
{
    QString text;
    int line = 0;
    while (text.size() < minimumLength && line < maximumLines) {
        switch (line % 8) {
        case 0:
            text += QStringLiteral("// Section %1: compute the totals of the table.\n").arg(line);
            break;
        case 1:
            text += QStringLiteral("static int total_%1(const char* name, int count) {\n").arg(line);
            break;
        case 2:
            text += QStringLiteral("    const char* label = \"row %1 \\\"quoted\\\" value\";\n").arg(line);
            break;
        case 3:
            text += QStringLiteral("    double ratio = %1.25 * count + 0x%2;  // scale\n")
                        .arg(line)
                        .arg(line % 255, 0, 16);
            break;
        case 4:
            text += QStringLiteral("    if (count > %1) { return printf(\"%s: %d\\n\", name, count); }\n")
                        .arg(line % 97);
            break;
        case 5:
            text += QStringLiteral("    char c = '%1';\n").arg(QChar(u'a' + line % 26));
            break;
        case 6:
            text += QStringLiteral("    return count * %1; /* it's done */\n").arg(line % 13);
            break;
        default:
            text += QStringLiteral("}\n");
            break;
        }
        ++line;
    }
    return text;
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void exposeAndSettle(QWidget& view)
{
    view.resize(900, 700);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        qWarning("the window was not exposed");
    QTest::qWait(100);
}

// The preview pane over one workspace folder, as the window holds it.
struct Pane
{
    explicit Pane(const QStringList& files = {})
    {
        root = f.makeFolder(QStringLiteral("w"));
        for (const QString& file : files)
            QFile::copy(file, root + QLatin1Char('/') + QFileInfo(file).fileName());
        workspace = f.addWorkspace(root);
        pane = std::make_unique<FilePreview>(f.stores(), resizing);
    }

    void select(const QString& name)
    {
        f.navigation->setSelection(
            WorkspaceNode{workspace.id, QUrl::fromLocalFile(root + QLatin1Char('/') + name)});
    }

    // The whole text of `length` characters is in the editor and what is on screen is coloured. Asked after
    // every turn, so the editor is looked for once: a search of the pane's widgets each time would add
    // the bench's own work to the time measured.
    bool shows(qsizetype length) const
    {
        if (!editor)
            editor = pane->findChild<CodeTextEditor*>();
        if (!editor || !editor->isVisible())
            return false;
        const QTextDocument* document = editor->textView()->document();
        return document->characterCount() - 1 == length && editor->isScreenColoured();
    }

    AppStoresFixture f;
    ViewFlag resizing;
    QString root;
    Workspace workspace;
    std::unique_ptr<FilePreview> pane;
    mutable QPointer<CodeTextEditor> editor;
};

struct OpenSample
{
    double ms = -1;
    double rssMB = -1;
    double peakMB = -1; // the highest resident size while opening, over the size before
    // Once the editor has nothing more to colour on its own (the lines around the screen coloured).
    double fullMs = -1;
    double fullRssMB = -1;
    // Once the whole text was paged through, top to bottom.
    double readRssMB = -1;
    // Then: the lines holding colours, of how many, and the memory of their colours' formats.
    double colouredLines = -1;
    double lines = -1;
    // Lines coloured on the way, each page before the next (a line coloured again counts again).
    double colouredOnTheWay = -1;
    double formatsMB = -1;
};

// Pages through a text view from its top to its end, each page painted as a frame, and the next page
// turned only once `read` holds: a reader at reading speed leaves each page as the view makes it (in
// the preview, coloured, and the lines around it too).
bool pageToEnd(
    QAbstractScrollArea& view, const std::function<bool()>& read = [] { return true; })
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(std::min(value, bar->maximum()));
        QApplication::processEvents();
        if (!waitUntil(read))
            return false;
        view.viewport()->repaint();
        if (value >= bar->maximum())
            break;
    }
    return true;
}

// The lines of `editor`'s text that hold colours now, and what their formats take: the ranges each
// line's layout keeps (the formats themselves are shared by every range of a colour).
std::pair<int, double> colourHeld(const CodeTextEditor& editor)
{
    int coloured = 0;
    double bytes = 0;
    const QTextDocument* document = editor.textView()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!editor.highlighter()->isColoured(block))
            continue;
        ++coloured;
        if (const QTextLayout* layout = block.layout())
            bytes += double(layout->formats().size()) * sizeof(QTextLayout::FormatRange);
    }
    return {coloured, bytes / (1024.0 * 1024.0)};
}

// One side of the opening figure, in this (fresh) process; with `read`, then read to its end.
OpenSample openHere(const QString& side, const QString& path, bool read)
{
    QFile probe(path);
    probe.open(QIODevice::ReadOnly);
    const qsizetype length = QString::fromUtf8(probe.readAll()).size();
    probe.close();
    OpenSample sample;
    if (side == QLatin1String("plain")) {
        QPlainTextEdit edit;
        exposeAndSettle(edit);
        const double before = residentMB();
        QElapsedTimer clock;
        clock.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        edit.setPlainText(QString::fromUtf8(file.readAll()));
        QApplication::processEvents();
        edit.viewport()->repaint();
        sample.ms = msSince(clock);
        sample.peakMB = peakResidentMB() - before;
        sample.rssMB = residentMB() - before;
        sample.fullMs = sample.ms;
        sample.fullRssMB = sample.rssMB;
        if (read) {
            pageToEnd(edit);
            QApplication::processEvents();
            sample.readRssMB = residentMB() - before;
            sample.colouredLines = 0;
            sample.colouredOnTheWay = 0;
            sample.formatsMB = 0;
            sample.lines = edit.document()->blockCount();
        }
        return sample;
    }
    Pane pane({path});
    exposeAndSettle(*pane.pane);
    const double before = residentMB();
    QElapsedTimer clock;
    clock.start();
    pane.select(QFileInfo(path).fileName());
    if (!waitUntil([&] { return pane.shows(length); }))
        return sample;
    CodeTextEditor* editor = pane.pane->findChild<CodeTextEditor*>();
    editor->repaint();
    sample.ms = msSince(clock);
    sample.peakMB = peakResidentMB() - before;
    sample.rssMB = residentMB() - before;
    if (!waitUntil(
            [&] { return !editor->highlighter()->isColouringPending() && editor->isScreenColoured(); }))
        return sample;
    editor->repaint();
    sample.fullMs = msSince(clock);
    sample.fullRssMB = residentMB() - before;
    sample.peakMB = peakResidentMB() - before;
    if (read) {
        const auto pageColoured = [&] {
            return !editor->highlighter()->isColouringPending() && editor->isScreenColoured();
        };
        editor->highlighter()->resetColouredBlockCount();
        if (!pageToEnd(*editor->textView(), pageColoured))
            return sample;
        sample.colouredOnTheWay = editor->highlighter()->colouredBlockCount();
        editor->repaint();
        sample.readRssMB = residentMB() - before;
        const auto [coloured, formatsMB] = colourHeld(*editor);
        sample.colouredLines = coloured;
        sample.formatsMB = formatsMB;
        sample.lines = editor->textView()->document()->blockCount();
    }
    return sample;
}

OpenSample openInChild(const QString& side, const QString& path, bool read)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--open"), side, path, read ? QStringLiteral("read") : QStringLiteral("open")});
    OpenSample sample;
    // Paging through 280,000 lines takes minutes on a busy machine.
    if (!child.waitForFinished(read ? 10 * timeoutMs : timeoutMs + 30000)) {
        child.kill();
        child.waitForFinished();
        return sample;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 10) {
        sample.ms = fields[0].toDouble();
        sample.rssMB = fields[1].toDouble();
        sample.peakMB = fields[2].toDouble();
        sample.fullMs = fields[3].toDouble();
        sample.fullRssMB = fields[4].toDouble();
        sample.readRssMB = fields[5].toDouble();
        sample.colouredLines = fields[6].toDouble();
        sample.lines = fields[7].toDouble();
        sample.formatsMB = fields[8].toDouble();
        sample.colouredOnTheWay = fields[9].toDouble();
    }
    return sample;
}

// The opening figures of one file: per pair, the preview's time and added memory over the plain view's.
struct OpenFigures
{
    std::vector<double> appMs, plainMs, appMB, plainMB, appPeakMB, plainPeakMB, timeRatios, memoryRatios;
    // Once the editor has coloured all it colours on its own: the lines around the screen.
    std::vector<double> appFullMs, appFullMB, fullTimeRatios;
    // Once the whole text was paged through (with `read` only).
    std::vector<double> appReadMB, plainReadMB, readMemoryRatios;
    // What the goal allows the preview once read to its end: the plain view's memory and the colours'
    // formats; and the lines holding colours then.
    std::vector<double> readAllowedMB, readColouredLines;
    double lines = 0;
};

OpenFigures openPairs(const QString& label, const QString& path, bool read)
{
    // A first pair warms the caches for both.
    openInChild(QStringLiteral("plain"), path, false);
    openInChild(QStringLiteral("app"), path, false);
    OpenFigures figures;
    for (int run = 0; run < openRuns; ++run) {
        OpenSample plain, pane;
        if (run % 2 == 0) {
            plain = openInChild(QStringLiteral("plain"), path, read);
            pane = openInChild(QStringLiteral("app"), path, read);
        } else {
            pane = openInChild(QStringLiteral("app"), path, read);
            plain = openInChild(QStringLiteral("plain"), path, read);
        }
        out << label << " run " << run + 1 << ": preview " << pane.ms << " ms, +" << pane.rssMB
            << " MB, around the screen coloured " << pane.fullMs << " ms, +" << pane.fullRssMB
            << " MB (peak +" << pane.peakMB << "); plain " << plain.ms << " ms, +" << plain.rssMB
            << " MB (peak +" << plain.peakMB << ")";
        if (read)
            out << "; read to the end: preview +" << pane.readRssMB << " MB with " << pane.colouredLines
                << " of " << pane.lines << " lines holding colours (their formats " << pane.formatsMB
                << " MB; " << pane.colouredOnTheWay << " lines coloured on the way), plain +"
                << plain.readRssMB << " MB";
        out << "\n";
        out.flush();
        if (plain.ms <= 0 || pane.ms <= 0 || pane.fullMs <= 0)
            continue;
        if (read && pane.readRssMB > 0 && plain.readRssMB > 0) {
            figures.appReadMB.push_back(pane.readRssMB);
            figures.plainReadMB.push_back(plain.readRssMB);
            figures.readMemoryRatios.push_back(pane.readRssMB / plain.readRssMB);
            figures.readAllowedMB.push_back(plain.readRssMB + pane.formatsMB);
            figures.readColouredLines.push_back(pane.colouredLines);
            figures.lines = pane.lines;
        }
        figures.appFullMs.push_back(pane.fullMs);
        figures.appFullMB.push_back(pane.fullRssMB);
        figures.fullTimeRatios.push_back(pane.fullMs / plain.ms);
        figures.appMs.push_back(pane.ms);
        figures.plainMs.push_back(plain.ms);
        figures.appMB.push_back(pane.rssMB);
        figures.plainMB.push_back(plain.rssMB);
        figures.appPeakMB.push_back(pane.peakMB);
        figures.plainPeakMB.push_back(plain.peakMB);
        figures.timeRatios.push_back(pane.ms / plain.ms);
        if (plain.rssMB > 0)
            figures.memoryRatios.push_back(pane.rssMB / plain.rssMB);
    }
    return figures;
}

// The preview pane's editor over a file of `lines` lines, in edit mode, its cursor at the end of a line
// in the middle of the file.
struct TypingPane
{
    TypingPane(const QString& folder, int lines)
        : name(QStringLiteral("typing_%1.js").arg(lines)), text(cLikeSource(1LL << 40, lines))
    {
        const QString path = folder + QLatin1Char('/') + name;
        writeText(path, text);
        pane = std::make_unique<Pane>(QStringList{path});
        exposeAndSettle(*pane->pane);
        pane->select(name);
        if (!waitUntil(
                [&] { return pane->shows(text.size()) && pane->pane->editController().canToggleEditMode(); }))
            return;
        // A user presses Edit in the window they work in: that window is the active one.
        QWidget* window = pane->pane->window();
        window->activateWindow();
        waitUntil([window] { return window->isActiveWindow(); });
        pane->pane->editController().beginEditing();
        view = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        editor = pane->pane->findChild<CodeTextEditor*>();
        if (!view || !editor || !pane->pane->editController().isEditing()) {
            qWarning("edit mode did not give the editor the focus");
            view = nullptr;
            return;
        }
        QTextCursor cursor(view->document()->findBlockByNumber(view->document()->blockCount() / 2 + 3));
        cursor.movePosition(QTextCursor::EndOfBlock);
        view->setTextCursor(cursor);
        view->centerCursor();
        QTest::qWait(50);
    }

    // Gives this pane's window the focus, as the user's typing would find it.
    void focus()
    {
        pane->pane->activateWindow();
        view->setFocus();
        QTest::qWait(20);
    }

    // Milliseconds for key `i`: a character on even keys, Backspace on odd ones.
    double key(int i)
    {
        static const QString typed = QStringLiteral("int x = 42; // y ");
        QElapsedTimer clock;
        clock.start();
        if (i % 2 == 0)
            QTest::keyClick(view, typed.at((i / 2) % typed.size()).toLatin1());
        else
            QTest::keyClick(view, Qt::Key_Backspace);
        // What the key left for this turn (the unsaved-edits check among it), then the frame.
        QApplication::processEvents();
        editor->repaint();
        return msSince(clock);
    }

    bool ready() const { return view != nullptr; }

    QString name;
    QString text;
    std::unique_ptr<Pane> pane;
    QPlainTextEdit* view = nullptr;
    CodeTextEditor* editor = nullptr;
};

// Milliseconds per key in the 100,000-line and the 1,000-line file, typing a character and taking it
// back in turn. Both panes are open at once and take the keys in alternating blocks, so that a slow
// moment of the machine falls on both sides alike rather than on one of them.
std::pair<std::vector<double>, std::vector<double>> keystrokesMs(const QString& folder)
{
    constexpr int blocks = 20;
    constexpr int keysPerBlock = 10; // even: every block leaves the text as it was saved
    TypingPane large(folder, 100000);
    TypingPane small(folder, 1000);
    std::vector<double> largeMs;
    std::vector<double> smallMs;
    if (!large.ready() || !small.ready())
        return {largeMs, smallMs};
    // A first block each warms the caches for both alike.
    for (TypingPane* side : {&large, &small}) {
        side->focus();
        for (int i = 0; i < keysPerBlock; ++i)
            side->key(i);
    }
    for (int block = 0; block < blocks; ++block) {
        for (TypingPane* side : {&large, &small}) {
            side->focus();
            for (int i = 0; i < keysPerBlock; ++i)
                (side == &large ? largeMs : smallMs).push_back(side->key(i));
        }
    }
    for (TypingPane* side : {&large, &small}) {
        if (side->pane->pane->editController().isDirty())
            qWarning("the text is back to its saved content but counts as unsaved");
    }
    return {largeMs, smallMs};
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::apply();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--open")) {
        const OpenSample sample = openHere(args[2], args[3], args[4] == QLatin1String("read"));
        out << sample.ms << ' ' << sample.rssMB << ' ' << sample.peakMB << ' ' << sample.fullMs << ' '
            << sample.fullRssMB << ' ' << sample.readRssMB << ' ' << sample.colouredLines << ' '
            << sample.lines << ' ' << sample.formatsMB << ' ' << sample.colouredOnTheWay << "\n";
        return sample.ms < 0 ? 1 : 0;
    }

    QTemporaryDir folder;
    const QString python = folder.filePath(QStringLiteral("library.py"));
    writeText(python, BenchSources::pythonLibrary(10LL << 20));
    if (args.size() == 3 && args[1] == QLatin1String("--only") && args[2] == QLatin1String("read_memory")) {
        const OpenFigures read = openPairs(QStringLiteral("10 MB Python"), python, true);
        out << "\nlines holding colours when the memory was read (median): "
            << percentile(read.readColouredLines, 0.5) << " of " << read.lines << "\n";
        out << "goals: rss_10mb_read_to_end_preview_editor <= "
               "rss_10mb_read_to_end_plain_qplaintextedit_with_colour_formats\n";
        out << "mb rss_10mb_read_to_end_preview_editor " << percentile(read.appReadMB, 0.5) << "\n";
        out << "mb rss_10mb_read_to_end_plain_qplaintextedit_with_colour_formats "
            << percentile(read.readAllowedMB, 0.5) << "\n";
        out << "mb rss_10mb_read_to_end_plain_qplaintextedit " << percentile(read.plainReadMB, 0.5) << "\n";
        out << "ratio rss_10mb_read_to_end_vs_plain_qplaintextedit " << percentile(read.readMemoryRatios, 0.5)
            << "\n";
        out.flush();
        return read.readMemoryRatios.empty() ? 1 : 0;
    }
    const QString log = folder.filePath(QStringLiteral("server.log"));
    writeText(log, BenchSources::serverLog(1000000));

    const OpenFigures source = openPairs(QStringLiteral("10 MB Python"), python, true);
    const OpenFigures lines = openPairs(QStringLiteral("1,000,000-line log"), log, false);

    const auto [large, small] = keystrokesMs(folder.path());

    out << "\nlines holding colours when the memory was read (median): "
        << percentile(source.readColouredLines, 0.5) << " of " << source.lines << "\n";
    out << "goals: open_10mb_vs_plain_qplaintextedit <= 2, open_1m_line_log_vs_plain_qplaintextedit <= 2, "
           "rss_1m_line_log_vs_plain_qplaintextedit <= 1.5, keystroke_100k_vs_1k_lines <= 1.5, "
           "rss_10mb_read_to_end_preview_editor <= "
           "rss_10mb_read_to_end_plain_qplaintextedit_with_colour_formats\n";
    out << "ms median_open_10mb_preview_editor " << percentile(source.appMs, 0.5) << "\n";
    out << "ms median_open_10mb_preview_editor_around_screen_coloured " << percentile(source.appFullMs, 0.5)
        << "\n";
    out << "ms median_open_10mb_plain_qplaintextedit " << percentile(source.plainMs, 0.5) << "\n";
    out << "mb rss_open_10mb_preview_editor " << percentile(source.appMB, 0.5) << "\n";
    out << "mb rss_open_10mb_preview_editor_around_screen_coloured " << percentile(source.appFullMB, 0.5)
        << "\n";
    out << "mb rss_open_10mb_plain_qplaintextedit " << percentile(source.plainMB, 0.5) << "\n";
    out << "mb rss_10mb_read_to_end_preview_editor " << percentile(source.appReadMB, 0.5) << "\n";
    out << "mb rss_10mb_read_to_end_plain_qplaintextedit " << percentile(source.plainReadMB, 0.5) << "\n";
    out << "mb rss_10mb_read_to_end_plain_qplaintextedit_with_colour_formats "
        << percentile(source.readAllowedMB, 0.5) << "\n";
    out << "ms median_open_1m_line_log_preview_editor " << percentile(lines.appMs, 0.5) << "\n";
    out << "ms median_open_1m_line_log_plain_qplaintextedit " << percentile(lines.plainMs, 0.5) << "\n";
    out << "mb rss_open_1m_line_log_preview_editor " << percentile(lines.appMB, 0.5) << "\n";
    out << "mb rss_open_1m_line_log_plain_qplaintextedit " << percentile(lines.plainMB, 0.5) << "\n";
    out << "mb peak_open_1m_line_log_preview_editor " << percentile(lines.appPeakMB, 0.5) << "\n";
    out << "mb peak_open_1m_line_log_plain_qplaintextedit " << percentile(lines.plainPeakMB, 0.5) << "\n";
    out << "median_us keystroke_100k_lines " << percentile(large, 0.5) * 1000 << "\n";
    out << "median_us keystroke_1k_lines " << percentile(small, 0.5) * 1000 << "\n";
    out << "ms keystroke_p95_100k_lines " << percentile(large, 0.95) << "\n";
    out << "ratio open_10mb_vs_plain_qplaintextedit " << percentile(source.timeRatios, 0.5) << "\n";
    out << "ratio open_10mb_around_screen_coloured_vs_plain_qplaintextedit "
        << percentile(source.fullTimeRatios, 0.5) << "\n";
    out << "ratio rss_10mb_read_to_end_vs_plain_qplaintextedit " << percentile(source.readMemoryRatios, 0.5)
        << "\n";
    out << "ratio open_1m_line_log_vs_plain_qplaintextedit " << percentile(lines.timeRatios, 0.5) << "\n";
    out << "ratio rss_1m_line_log_vs_plain_qplaintextedit " << percentile(lines.memoryRatios, 0.5) << "\n";
    out << "ratio keystroke_100k_vs_1k_lines " << percentile(large, 0.5) / percentile(small, 0.5) << "\n";
    out.flush();
    return (source.timeRatios.empty() || lines.timeRatios.empty() || large.empty() || small.empty()) ? 1 : 0;
}
