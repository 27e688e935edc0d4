// The code editor against a plain text edit. Opening: a generated 10 MB C-like source file (strings,
// comments, numbers) put into the code editor with its colouring until painted, beside a plain
// QPlainTextEdit::setPlainText of the same text, in the same run. Typing: 100 characters typed one by one
// in the middle of a 100,000-line file and of a 1,000-line file, each keystroke timed to its repaint.
//
// Usage: editor_bench   (run offscreen or under xvfb-run)

#include "preview/CodeLineNumberGutterView.h"
#include "preview/CodeTextEditor.h"
#include "preview/CodeTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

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
            text += QStringLiteral("    double ratio = %1.25 * count + 0x%2;  // scale\n").arg(line).arg(line % 255, 0, 16);
            break;
        case 4:
            text += QStringLiteral("    if (count > %1) { return printf(\"%s: %d\\n\", name, count); }\n").arg(line % 97);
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

double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Shown, filled and painted once; the time from the fill to the end of the first paint.
template <typename Fill>
double openMs(QWidget& view, QWidget* painted, Fill fill)
{
    view.resize(900, 700);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        qWarning("the window was not exposed");
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    fill();
    QApplication::processEvents();
    painted->repaint();
    return msSince(clock);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

std::vector<double> keystrokesMs(int lines)
{
    CodeTextEditor editor;
    editor.resize(900, 700);
    editor.setEditable(true);
    editor.setLanguage(QStringLiteral("c"));
    editor.setSource(cLikeSource(1LL << 40, lines));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        qWarning("the window was not exposed");
    CodeTextView* view = editor.textView();
    QTextCursor cursor(view->document()->findBlockByNumber(view->document()->blockCount() / 2 + 3));
    cursor.movePosition(QTextCursor::EndOfBlock);
    view->setTextCursor(cursor);
    view->centerCursor();
    view->setFocus();
    QApplication::processEvents();
    std::vector<double> times;
    const QString typed = QStringLiteral("int x = 42; // y ");
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(view, typed.at(i % typed.size()).toLatin1());
        view->viewport()->repaint();
        editor.gutterView()->repaint();
        times.push_back(msSince(clock));
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString source = cLikeSource(10LL << 20, 1 << 30);

    // Alternating runs, the median of each, so neither side pays alone for what a first run warms up.
    std::vector<double> plainRuns;
    std::vector<double> colouredRuns;
    for (int run = 0; run < 3; ++run) {
        {
            QPlainTextEdit edit;
            plainRuns.push_back(openMs(edit, edit.viewport(), [&] { edit.setPlainText(source); }));
        }
        {
            CodeTextEditor editor;
            editor.setLanguage(QStringLiteral("c"));
            colouredRuns.push_back(openMs(editor, editor.textView()->viewport(), [&] { editor.setSource(source); }));
        }
    }
    const double plain = percentile(plainRuns, 0.5);
    const double coloured = percentile(colouredRuns, 0.5);

    // A first run warms caches for both sizes alike.
    keystrokesMs(1000);
    const std::vector<double> large = keystrokesMs(100000);
    const std::vector<double> small = keystrokesMs(1000);

    out << "ms open_10mb_code_editor " << coloured << "\n";
    out << "ms open_10mb_plain_qplaintextedit " << plain << "\n";
    out << "median_us keystroke_100k_lines " << percentile(large, 0.5) * 1000 << "\n";
    out << "median_us keystroke_1k_lines " << percentile(small, 0.5) * 1000 << "\n";
    out << "ms keystroke_p95_100k_lines " << percentile(large, 0.95) << "\n";
    out << "ratio open_10mb_vs_plain_qplaintextedit " << coloured / plain << "\n";
    out << "ratio keystroke_100k_vs_1k_lines " << percentile(large, 0.5) / percentile(small, 0.5) << "\n";
    out.flush();
    return 0;
}
