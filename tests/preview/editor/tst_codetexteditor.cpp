#include "markdown/CodeHighlighter.h"
#include "preview/editor/CodeFindBar.h"
#include "preview/editor/CodeHorizontalScrollIndicatorView.h"
#include "preview/editor/CodeLineNumberGutterView.h"
#include "preview/editor/CodeSyntaxHighlighter.h"
#include "preview/editor/CodeTextDocumentLayout.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/PlainTextFeeder.h"
#include "support/EventTurns.h"
#include "support/PaintCounter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(CodeTextEditor::Range)

namespace {

QString numberedLines(int count, const QString& extra = QString())
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("let line%1 = %1%2\n").arg(i).arg(i == count / 2 ? extra : QString());
    return text;
}

// A text of `count` lines of about `length` characters each, of many colours.
QString longLines(int count, int length)
{
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("let v%1 = \"s\" + %1; ").arg(i);
    QString text;
    for (int i = 0; i < count; ++i)
        text += line + QLatin1Char('\n');
    return text;
}

// The numbers of the lines past `lastShown` that hold a layout (an empty one costs nothing).
QStringList laidOutPast(const QTextDocument& document, int lastShown)
{
    QStringList numbers;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        if (b.blockNumber() > lastShown && b.length() > 1 && b.layout() && b.layout()->lineCount() > 0)
            numbers << QString::number(b.blockNumber());
    return numbers;
}

// Whether the view's vertical scroll range is the one the plain-text edit finds with the last screenful
// laid out.
bool hasTheScrollRangeOfTheLaidOutText(const QPlainTextEdit& view)
{
    const QScrollBar* bar = view.verticalScrollBar();
    const int maximum = bar->maximum();
    const int pageStep = bar->pageStep();
    const QTextDocument* document = view.document();
    for (QTextBlock b = document->lastBlock(); b.isValid() && b.blockNumber() > document->blockCount() - 100;
         b = b.previous())
        document->documentLayout()->blockBoundingRect(b);
    Q_EMIT document->documentLayout()->documentSizeChanged(document->documentLayout()->documentSize());
    return maximum > 0 && bar->maximum() == maximum && bar->pageStep() == pageStep;
}

// Stores the thread `object` is deleted on, through a child of it.
void noteTheThreadItIsDeletedOn(QObject* object, std::atomic<QThread*>& deletedOn)
{
    struct Witness : QObject
    {
        Witness(QObject* parent, std::atomic<QThread*>& thread) : QObject(parent), deletedOn(thread) {}
        ~Witness() override { deletedOn.store(QThread::currentThread()); }
        std::atomic<QThread*>& deletedOn;
    };
    new Witness(object, deletedOn);
}

} // namespace

// The code editor's container, text view, gutter and thumb: the update rules for text, language, reset
// id and editability, the save and find keys, the size estimate, the thumb geometry and the gutter's
// alignment with the text.
class TestCodeTextEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void estimate_data();
    void estimate();
    void lineCount_data();
    void lineCount();
    void clampedRange_data();
    void clampedRange();
    void outsideReplacement_clampsSelection();
    void sameText_isNotReplaced();
    void replacement_coloursTheScreenFirstThenTheRest();
    void longText_coloursOnlyTheLinesShown_data();
    void longText_coloursOnlyTheLinesShown();
    void longText_linesAnEditBringsOnScreenAreColoured();
    void quoteOverALongRun_coloursTheScreenAtOnceAndTheRestWhenShown();
    void slicedColouring_repaintsOnlyWhatIsOnScreen();
    void keystroke_repaintsOnlyTheLinesItChanged();
    void longTextReadToItsEnd_keepsColoursOnlyNearTheScreen();
    void languageChange_keepsTextSelectionAndUndo();
    void resetID_onlyScrollsToTop();
    void saveKeys_neverType_data();
    void saveKeys_neverType();
    void saveKey_withWindowActionSavesOnce();
    void readOnly_refusesTyping();
    void typing_keepsUndo();
    void paste_data();
    void paste();
    void longPaste_goesInSlicedInPlaceOfTheSelection();
    void longPaste_widensTheGutterOnceBeforeItGoesIn();
    void longPasteOverASelection_keepsTheTextWidth_data();
    void longPasteOverASelection_keepsTheTextWidth();
    void gutter_linesUpWithTextAtAnyScroll();
    void gutter_showsTheLastNumberWhole_data();
    void gutter_showsTheLastNumberWhole();
    void gutter_repaintsForALineCountOnlyWhenItsNumbersChange();
    void gutter_reservedWidthHoldsUntilDropped();
    void thumbGeometry_data();
    void thumbGeometry();
    void overflowThreshold_data();
    void overflowThreshold();
    void pointer_scrollsToEnds();
    void thumb_showsOnlyForWideTextAndFollowsPresses();
    void resizeDrag_defersEstimateUntilItEnds();
    void widthChange_laysOutNoLineOffScreen_data();
    void widthChange_laysOutNoLineOffScreen();
    void releasedDocument_isDeletedOffTheUiThread();
    void release_letsTheOwnDocumentGoOffTheUiThreadWithoutShowingIt();
    void documentShownSoon_runsItsFollowUpOnceShown_data();
    void documentShownSoon_runsItsFollowUpOnceShown();
    void longLinesShownSoon_areColouredBeforeTheyAreLaidOut();
    void longLinesFilledInSlices_layOutNoLineOffScreen();
    void sliceOnScreen_repaintsOnlyTheRowsItChanged();
    void slicedFill_measuresTheWidthOfTheWholeText_data();
    void slicedFill_measuresTheWidthOfTheWholeText();
    void slicedFill_coloursAsAFullHighlight_data();
    void slicedFill_coloursAsAFullHighlight();
    void findBar_findsWrapsAndClosesOnEscape();
    void findBar_leavesEscapeToAnEarlierChain();

private:
    static std::unique_ptr<CodeTextEditor> shownEditor(const QString& text, bool editable = true);
};

std::unique_ptr<CodeTextEditor> TestCodeTextEditor::shownEditor(const QString& text, bool editable)
{
    auto editor = std::make_unique<CodeTextEditor>();
    editor->resize(420, 300);
    editor->setEditable(editable);
    editor->setLanguage(QStringLiteral("swift"));
    editor->setSource(text);
    editor->show();
    editor->activateWindow();
    editor->textView()->setFocus();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return nullptr;
    return editor;
}

void TestCodeTextEditor::estimate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QSizeF>("expected");
    // Each character measures 10, so "abc..." of 20 characters is 200 wide.
    QTest::newRow("empty: one line") << "" << QSizeF(0, 0) << QSizeF(51, 104);
    QTest::newRow("trailing line feed adds a line") << "a\n" << QSizeF(0, 0) << QSizeF(61, 124);
    QTest::newRow("3 lines, widest 200") << "a\nabcdefghijklmnopqrst\nab" << QSizeF(0, 0) << QSizeF(251, 144);
    QTest::newRow("content size wins when larger")
        << "a\nabcdefghijklmnopqrst\nab" << QSizeF(300, 500) << QSizeF(300, 500);
    QTest::newRow("a tab counts as four spaces") << "\tab" << QSizeF(0, 0) << QSizeF(111, 104);
    QTest::newRow("carriage returns alone are no lines") << "a\rb\rc" << QSizeF(0, 0) << QSizeF(101, 104);
}

void TestCodeTextEditor::estimate()
{
    QFETCH(QString, source);
    QFETCH(QSizeF, content);
    QFETCH(QSizeF, expected);
    const QSizeF size = CodeTextEditor::estimateTextAreaSize(
        source, content, [](QStringView line) { return 10.0 * line.size(); });
    QCOMPARE(size, expected);
}

void TestCodeTextEditor::lineCount_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("no line feed") << "abc" << 1;
    QTest::newRow("trailing line feed") << "a\n" << 2;
    QTest::newRow("CR LF counts like LF") << "a\r\nb" << 2;
}

void TestCodeTextEditor::lineCount()
{
    QFETCH(QString, source);
    QFETCH(int, lines);
    QCOMPARE(CodeTextEditor::lineCountOf(source), lines);
}

void TestCodeTextEditor::clampedRange_data()
{
    QTest::addColumn<CodeTextEditor::Range>("range");
    QTest::addColumn<int>("newLength");
    QTest::addColumn<CodeTextEditor::Range>("expected");
    QTest::newRow("inside stays") << CodeTextEditor::Range{2, 2} << 10 << CodeTextEditor::Range{2, 2};
    QTest::newRow("cut at the end") << CodeTextEditor::Range{5, 3} << 6 << CodeTextEditor::Range{5, 1};
    QTest::newRow("beyond: empty at the end")
        << CodeTextEditor::Range{10, 2} << 4 << CodeTextEditor::Range{4, 0};
    QTest::newRow("empty text") << CodeTextEditor::Range{3, 1} << 0 << CodeTextEditor::Range{0, 0};
}

void TestCodeTextEditor::clampedRange()
{
    QFETCH(CodeTextEditor::Range, range);
    QFETCH(int, newLength);
    QFETCH(CodeTextEditor::Range, expected);
    QCOMPARE(CodeTextEditor::clampedRange(range, newLength), expected);
}

void TestCodeTextEditor::outsideReplacement_clampsSelection()
{
    CodeTextEditor editor;
    editor.setSource(QStringLiteral("hello world"));
    QTextCursor cursor(editor.textView()->document());
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    editor.textView()->setTextCursor(cursor);
    editor.setSource(QStringLiteral("hello"));
    QCOMPARE(editor.source(), QStringLiteral("hello"));
    QCOMPARE(editor.textView()->textCursor().selectionStart(), 5);
    QCOMPARE(editor.textView()->textCursor().selectionEnd(), 5);
}

void TestCodeTextEditor::sameText_isNotReplaced()
{
    CodeTextEditor editor;
    editor.setEditable(true);
    editor.setSource(QStringLiteral("abc"));
    QTextCursor cursor(editor.textView()->document());
    cursor.setPosition(3);
    cursor.insertText(QStringLiteral("d"));
    editor.textView()->setTextCursor(cursor);
    editor.setSource(QStringLiteral("abcd"));
    QVERIFY(editor.textView()->document()->isUndoAvailable());
    QCOMPARE(editor.textView()->textCursor().position(), 4);
}

// A long text shows at once with its first screen coloured; the rest is coloured as it is shown.
void TestCodeTextEditor::replacement_coloursTheScreenFirstThenTheRest()
{
    CodeTextEditor editor;
    editor.resize(420, 300);
    editor.setLanguage(QStringLiteral("swift"));
    editor.setSource(numberedLines(6000));
    CodeSyntaxHighlighter* highlighter = editor.highlighter();
    const QTextDocument* document = editor.textView()->document();
    QCOMPARE(highlighter->blockRoles(document->firstBlock()).front(), CodeHighlighter::Role::keyword);
    const QTextBlock far = document->findBlockByNumber(5000);
    QVERIFY(!highlighter->isColoured(far));
    QCOMPARE(highlighter->blockRoles(far).front(), CodeHighlighter::Role::plain);
    editor.textView()->verticalScrollBar()->setValue(5000);
    QVERIFY(highlighter->isColoured(far));
    QCOMPARE(highlighter->blockRoles(far).front(), CodeHighlighter::Role::keyword);

    // A new language re-colours the same way: "let" is no Python keyword.
    editor.setLanguage(QStringLiteral("python"));
    QCOMPARE(highlighter->blockRoles(far).front(), CodeHighlighter::Role::plain);
    QVERIFY(!highlighter->isColoured(document->firstBlock()));
    editor.textView()->verticalScrollBar()->setValue(0);
    QCOMPARE(highlighter->blockRoles(document->firstBlock()).front(), CodeHighlighter::Role::plain);
}

void TestCodeTextEditor::longText_coloursOnlyTheLinesShown_data()
{
    QTest::addColumn<int>("top");
    QTest::newRow("deep inside a docstring opened 9,900 lines above") << 10000;
    QTest::newRow("where the docstring closes") << 14990;
    QTest::newRow("past it, to the last lines") << 19980;
}

// Colours cost memory per line: a long text is coloured where it is shown, with a margin, and lines
// never shown carry none. A screen scrolled to far below takes a full highlight's colours, a string
// that opened thousands of lines above included.
void TestCodeTextEditor::longText_coloursOnlyTheLinesShown()
{
    QFETCH(int, top);
    QString text;
    for (int i = 0; i < 20000; ++i) {
        if (i == 100)
            text += QStringLiteral("doc = \"\"\"opens here, it's long\n");
        else if (i == 15000)
            text += QStringLiteral("and ends here\"\"\" + 'x'  # note\n");
        else
            text += QStringLiteral("value_%1 = compute(\"row %1\", 42)  # note\n").arg(i);
    }
    auto editor = shownEditor(QString());
    QVERIFY(editor);
    editor->setLanguage(QStringLiteral("python"));
    editor->setSource(text);
    CodeSyntaxHighlighter* highlighter = editor->highlighter();
    QTextDocument* document = editor->textView()->document();
    QTRY_VERIFY(!highlighter->isColouringPending());
    TestSupport::runTurns();
    QVERIFY(editor->isScreenColoured());
    const auto hasFormats = [](const QTextBlock& b) { return !b.layout()->formats().isEmpty(); };
    QVERIFY(hasFormats(document->findBlockByNumber(1)));
    for (int far : {top - 1000, top, top + 5, 19999}) {
        if (far < document->blockCount())
            QVERIFY2(!hasFormats(document->findBlockByNumber(far)), qPrintable(QString::number(far)));
    }

    editor->textView()->verticalScrollBar()->setValue(top);
    QApplication::processEvents();
    QCOMPARE(editor->textView()->topBlock().blockNumber(), top);
    QVERIFY(editor->isScreenColoured());
    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, QStringLiteral("python")), int(text.size()));
    const int shown = std::min(10, document->blockCount() - top);
    for (int n = top; n < top + shown; ++n) {
        const QTextBlock b = document->findBlockByNumber(n);
        const std::vector<CodeHighlighter::Role> expected(full.begin() + b.position(),
                                                          full.begin() + b.position() + b.length() - 1);
        QVERIFY2(highlighter->blockRoles(b) == expected, qPrintable(QString::number(n)));
    }
    QTRY_VERIFY(!highlighter->isColouringPending());
    QVERIFY(!hasFormats(document->findBlockByNumber(top - 1000)));
}

// Lines far below come on screen without a scroll when the lines above them go: deleting a long run
// under the top line shows lines never coloured, which must show their colours at once.
void TestCodeTextEditor::longText_linesAnEditBringsOnScreenAreColoured()
{
    auto editor = shownEditor(numberedLines(6000));
    QVERIFY(editor);
    CodeSyntaxHighlighter* highlighter = editor->highlighter();
    QTextDocument* document = editor->textView()->document();
    QTRY_VERIFY(!highlighter->isColouringPending());
    QVERIFY(!highlighter->isColoured(document->findBlockByNumber(3000)));
    QTextCursor cursor(document->findBlockByNumber(2));
    cursor.setPosition(document->findBlockByNumber(3000).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(editor->textView()->topBlock().blockNumber(), 0);
    QVERIFY(editor->isScreenColoured());
    const QString text = editor->source();
    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, QStringLiteral("swift")), int(text.size()));
    for (int n = 0; n < 10; ++n) {
        const QTextBlock b = document->findBlockByNumber(n);
        const std::vector<CodeHighlighter::Role> expected(full.begin() + b.position(),
                                                          full.begin() + b.position() + b.length() - 1);
        QVERIFY2(highlighter->blockRoles(b) == expected, qPrintable(QString::number(n)));
    }
}

// A quote typed at the top of a long file turns every line below into a string: the lines on screen
// change colour with the keystroke, the others once they are shown, and the result is a full
// highlight's.
void TestCodeTextEditor::quoteOverALongRun_coloursTheScreenAtOnceAndTheRestWhenShown()
{
    // The quote at the end has no partner until one is typed.
    auto editor = shownEditor(numberedLines(6000) + QLatin1Char('"'));
    QVERIFY(editor);
    CodeSyntaxHighlighter* highlighter = editor->highlighter();
    QTextDocument* document = editor->textView()->document();
    // A language whose strings run over lines.
    editor->setLanguage(QStringLiteral("config"));
    highlighter->finishColouring();

    QTextCursor cursor(document->firstBlock());
    cursor.insertText(QStringLiteral("\""));
    const QString text = editor->source();
    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, QStringLiteral("config")), int(text.size()));
    const auto fullRoles = [&](const QTextBlock& b) {
        return std::vector<CodeHighlighter::Role>(full.begin() + b.position(),
                                                  full.begin() + b.position() + b.length() - 1);
    };
    const QTextBlock screen = document->findBlockByNumber(5);
    const QTextBlock far = document->findBlockByNumber(5000);
    QCOMPARE(fullRoles(far).front(), CodeHighlighter::Role::string);
    QCOMPARE(highlighter->blockRoles(screen), fullRoles(screen));
    QVERIFY(!highlighter->isColoured(far));
    QVERIFY(highlighter->blockRoles(far) != fullRoles(far));
    editor->textView()->verticalScrollBar()->setValue(far.blockNumber());
    QCOMPARE(highlighter->blockRoles(far), fullRoles(far));
    highlighter->finishColouring();
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        QVERIFY2(highlighter->blockRoles(b) == fullRoles(b), qPrintable(QString::number(b.blockNumber())));
}

// Each block coloured made the layout ask for a repaint of the whole view, wherever the block lay: a
// long file repainted the editor with every run of its colours, a few milliseconds each. Runs off the
// screen (the lines around it) repaint nothing, and what changes colour on screen shows at once.
void TestCodeTextEditor::slicedColouring_repaintsOnlyWhatIsOnScreen()
{
    // Read-only: no caret blinks.
    auto editor = shownEditor(numberedLines(6000), false);
    QVERIFY(editor);
    CodeSyntaxHighlighter* highlighter = editor->highlighter();
    const QTextDocument* document = editor->textView()->document();
    QTRY_VERIFY(!highlighter->isColouringPending());
    TestSupport::runTurns();
    PaintCounter paints(editor->textView()->viewport());
    highlighter->resetColouredBlockCount();
    highlighter->colourBlocks(document->findBlockByNumber(3000), 50);
    QTRY_VERIFY(!highlighter->isColouringPending());
    QApplication::processEvents();
    QVERIFY2(highlighter->colouredBlockCount() >= 150,
             qPrintable(QString::number(highlighter->colouredBlockCount())));
    QCOMPARE(paints.count, 0);

    // A language of other keywords colours the screen at once, and shows it as a fresh editor does.
    editor->setLanguage(QStringLiteral("python"));
    QTRY_VERIFY(paints.count > 0);
    auto fresh = shownEditor(numberedLines(6000), false);
    QVERIFY(fresh);
    fresh->setLanguage(QStringLiteral("python"));
    fresh->highlighter()->finishColouring();
    auto swift = shownEditor(numberedLines(6000), false);
    QVERIFY(swift);
    // Without the caret, whose blink differs.
    const auto screen = [](CodeTextEditor& e) {
        e.textView()->setCursorWidth(0);
        return e.textView()->viewport()->grab().toImage();
    };
    QCOMPARE(screen(*editor), screen(*fresh));
    QVERIFY(screen(*editor) != screen(*swift));
}

// Each line painted is shaped whole: on a minified file of 8,000-character lines a keystroke that
// repainted the whole screen took a second, so a keystroke repaints the lines it changed only.
void TestCodeTextEditor::keystroke_repaintsOnlyTheLinesItChanged()
{
    auto editor = shownEditor(numberedLines(200));
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    view->setCursorWidth(0);
    QTRY_VERIFY(!editor->highlighter()->isColouringPending());
    TestSupport::runTurns();
    struct PaintedRegion : QObject
    {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    QTextCursor cursor(view->document()->findBlockByNumber(4));
    cursor.movePosition(QTextCursor::EndOfBlock);
    view->setTextCursor(cursor);
    // Focus coming in repaints the whole text (the selection's colour changes): it comes first.
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    TestSupport::runTurns();
    painted.region = QRegion();
    QTest::keyClicks(view, QStringLiteral("x "));
    QTRY_VERIFY(!editor->highlighter()->isColouringPending());
    TestSupport::runTurns();
    const QRectF line = view->blockRectInViewport(cursor.block());
    QVERIFY(!painted.region.isEmpty());
    // The line typed on, and the one before it, where the string scan takes up again.
    QVERIFY2(painted.region.boundingRect().height() <= 3 * line.height(),
             qPrintable(QStringLiteral("painted %1 px high, a line is %2")
                            .arg(painted.region.boundingRect().height())
                            .arg(line.height())));
    QVERIFY(painted.region.boundingRect().intersects(line.toAlignedRect()));

    // What was repainted shows the colours a fresh editor shows, also where a quote typed turns the
    // lines below into a string (a language whose strings run over lines).
    const auto screen = [](CodeTextEditor& e) { return e.textView()->viewport()->grab().toImage(); };
    const auto fresh = [&] {
        auto other = shownEditor(editor->source());
        other->setLanguage(editor->highlighter()->language());
        other->textView()->setCursorWidth(0);
        other->highlighter()->finishColouring();
        TestSupport::runTurns();
        return other;
    };
    QCOMPARE(screen(*editor), screen(*fresh()));
    editor->setLanguage(QStringLiteral("config"));
    editor->highlighter()->finishColouring();
    TestSupport::runTurns();
    QTest::keyClicks(view, QStringLiteral("\""));
    QTRY_VERIFY(!editor->highlighter()->isColouringPending());
    TestSupport::runTurns();
    QCOMPARE(screen(*editor), screen(*fresh()));
}

// Colours and laid-out lines cost memory per line: a long text paged through to its end keeps them only
// for the lines near the screen, and the lines scrolled back to show their full colours again.
void TestCodeTextEditor::longTextReadToItsEnd_keepsColoursOnlyNearTheScreen()
{
    const QString text = numberedLines(8000, QStringLiteral(" // \"quoted\""));
    auto editor = shownEditor(text, false);
    QVERIFY(editor);
    CodeSyntaxHighlighter* highlighter = editor->highlighter();
    QTextDocument* document = editor->textView()->document();
    QScrollBar* bar = editor->textView()->verticalScrollBar();
    const auto readTo = [&](int top) {
        bar->setValue(top);
        TestSupport::runTurns(3);
        editor->textView()->viewport()->repaint();
    };
    for (int top = 0; top < bar->maximum(); top += bar->pageStep())
        readTo(top);
    readTo(bar->maximum());
    QTRY_VERIFY(!highlighter->isColouringPending());
    QVERIFY(editor->isScreenColoured());
    QVERIFY2(highlighter->keptBlockCount() <= CodeSyntaxHighlighter::keptBlocks,
             qPrintable(QString::number(highlighter->keptBlockCount())));
    for (int far : {10, 3000, 4000}) {
        const QTextBlock b = document->findBlockByNumber(far);
        QVERIFY2(b.layout()->formats().isEmpty(), qPrintable(QString::number(far)));
        QVERIFY2(b.layout()->lineCount() == 0, qPrintable(QString::number(far)));
        QVERIFY(!highlighter->isColoured(b));
    }

    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, QStringLiteral("swift")), int(text.size()));
    for (int top : {10, 3995}) {
        readTo(top);
        QCOMPARE(editor->textView()->topBlock().blockNumber(), top);
        QVERIFY(editor->isScreenColoured());
        for (int n = top; n < top + 10; ++n) {
            const QTextBlock b = document->findBlockByNumber(n);
            const std::vector<CodeHighlighter::Role> expected(full.begin() + b.position(),
                                                              full.begin() + b.position() + b.length() - 1);
            QVERIFY2(highlighter->blockRoles(b) == expected, qPrintable(QString::number(n)));
        }
    }
    // The screen shows its colours as a fresh editor's does.
    auto fresh = shownEditor(text, false);
    QVERIFY(fresh);
    fresh->textView()->verticalScrollBar()->setValue(3995);
    TestSupport::runTurns(3);
    QCOMPARE(editor->textView()->viewport()->grab().toImage(),
             fresh->textView()->viewport()->grab().toImage());
}

void TestCodeTextEditor::languageChange_keepsTextSelectionAndUndo()
{
    CodeTextEditor editor;
    editor.setEditable(true);
    editor.setLanguage(QStringLiteral("swift"));
    editor.setSource(QStringLiteral("let a = 1 # x"));
    QTextCursor cursor(editor.textView()->document());
    cursor.insertText(QStringLiteral(" "));
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    editor.textView()->setTextCursor(cursor);
    const QTextBlock block = editor.textView()->document()->firstBlock();
    QCOMPARE(editor.highlighter()->blockRoles(block).back(), CodeHighlighter::Role::plain);
    editor.setLanguage(QStringLiteral("python"));
    QCOMPARE(editor.source(), QStringLiteral(" let a = 1 # x"));
    QCOMPARE(editor.textView()->textCursor().selectionStart(), 2);
    QCOMPARE(editor.textView()->textCursor().selectionEnd(), 5);
    QVERIFY(editor.textView()->document()->isUndoAvailable());
    QCOMPARE(editor.highlighter()->blockRoles(block).back(), CodeHighlighter::Role::comment);
}

void TestCodeTextEditor::resetID_onlyScrollsToTop()
{
    auto editor = shownEditor(numberedLines(400));
    QVERIFY(editor);
    editor->setResetID(QStringLiteral("a"));
    QCoreApplication::processEvents(); // what waits for the next turn has run
    QScrollBar* bar = editor->textView()->verticalScrollBar();
    bar->setValue(120);
    QTextCursor cursor(editor->textView()->document()->findBlockByNumber(130));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->textView()->setTextCursor(cursor);
    const QString text = editor->source();
    editor->setResetID(QStringLiteral("a"));
    QCoreApplication::processEvents(); // what waits for the next turn has run
    QCOMPARE(bar->value(), 120);
    editor->setResetID(QStringLiteral("b"));
    QCOMPARE(bar->value(), 120); // after this update, not during it
    QTRY_COMPARE(bar->value(), 0);
    QCOMPARE(editor->source(), text);
    QCOMPARE(editor->textView()->textCursor().selectedText(), cursor.selectedText());
}

void TestCodeTextEditor::saveKeys_neverType_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+S") << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+S") << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+S") << int(Qt::ControlModifier | Qt::AltModifier);
}

void TestCodeTextEditor::saveKeys_neverType()
{
    // Saving is the window's action; a press that reaches the editor types nothing.
    QFETCH(int, modifiers);
    auto editor = shownEditor(QStringLiteral("abc"));
    QVERIFY(editor);
    QTest::keyClick(editor->textView(), Qt::Key_S, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor->source(), QStringLiteral("abc"));
}

// Ctrl+S has one route, the window's "Save File" action: a press saves once, and a press while the
// action is disabled saves nothing and types nothing.
void TestCodeTextEditor::saveKey_withWindowActionSavesOnce()
{
    QWidget window;
    auto* editor = new CodeTextEditor(&window);
    editor->resize(300, 200);
    editor->setEditable(true);
    editor->setSource(QStringLiteral("abc"));
    int saves = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    connect(action, &QAction::triggered, &window, [&saves] { ++saves; });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->textView()->setFocus();
    QTest::keyClick(editor->textView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saves, 1);
    QTest::keyClick(editor->textView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saves, 2);
    action->setEnabled(false);
    QTest::keyClick(editor->textView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saves, 2);
    QCOMPARE(editor->source(), QStringLiteral("abc"));
}

void TestCodeTextEditor::readOnly_refusesTyping()
{
    auto editor = shownEditor(QStringLiteral("abc"), false);
    QVERIFY(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("xyz"));
    QCOMPARE(editor->source(), QStringLiteral("abc"));
    QVERIFY(!editor->textView()->document()->isUndoRedoEnabled());
}

void TestCodeTextEditor::typing_keepsUndo()
{
    auto editor = shownEditor(QStringLiteral("let a = 1"));
    QVERIFY(editor);
    editor->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->textView(), QStringLiteral(" // done"));
    QCOMPARE(editor->source(), QStringLiteral("let a = 1 // done"));
    QCOMPARE(editor->highlighter()->blockRoles(editor->textView()->document()->firstBlock()).back(),
             CodeHighlighter::Role::comment);
    QVERIFY(editor->textView()->document()->isUndoAvailable());
    editor->textView()->undo();
    QCOMPARE(editor->source(), QStringLiteral("let a = 1"));
}

// A clipboard with no data at all (its owner went away) pastes nothing; Qt's own paste crashed on it.
void TestCodeTextEditor::paste_data()
{
    QTest::addColumn<bool>("withText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty clipboard") << false << QStringLiteral("let a = 1");
    QTest::newRow("text") << true << QStringLiteral("let a = 1;");
}

void TestCodeTextEditor::paste()
{
    QFETCH(bool, withText);
    QFETCH(QString, expected);
    auto editor = shownEditor(QStringLiteral("let a = 1"));
    QVERIFY(editor);
    auto* data = new QMimeData;
    if (withText)
        data->setText(QStringLiteral(";"));
    QGuiApplication::clipboard()->setMimeData(data);
    editor->textView()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->textView(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->source(), expected);
}

// A paste of megabytes goes in over many turns, in place of the selection: the view holds only part of
// it when the key has been handled and takes no typing meanwhile; in the end the text is the one Qt's
// paste gives, coloured as a full highlight colours it, and one undo takes it all back.
// Each change of the gutter's width lays out every line again: a paste that takes the text past 1,000
// and 10,000 lines widens it once, before its first slice.
void TestCodeTextEditor::longPaste_widensTheGutterOnceBeforeItGoesIn()
{
    auto editor = shownEditor(numberedLines(10));
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    const QString pasted = numberedLines(20000);
    QGuiApplication::clipboard()->setText(pasted);
    view->moveCursor(QTextCursor::End);
    QList<int> widths;
    connect(view->document(), &QTextDocument::contentsChange, editor.get(),
            [&] { widths << editor->gutterView()->width(); });
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isPasting(), 60000);
    QGuiApplication::clipboard()->clear();
    QCOMPARE(view->document()->blockCount(), 20011);
    QVERIFY(widths.size() > 1);
    const int final = CodeLineNumberGutterView::widthFor(20011);
    for (const int width : std::as_const(widths))
        QCOMPARE(width, final);
}

void TestCodeTextEditor::longPasteOverASelection_keepsTheTextWidth_data()
{
    QTest::addColumn<int>("selectFromLine");
    QTest::addColumn<int>("selectToLine");
    QTest::addColumn<int>("pastedLines");
    QTest::addColumn<QString>("lineBreak");
    // 6,000 lines: a gutter sized for the lines there and the lines pasted together takes five digits.
    QTest::newRow("the whole text by as many lines") << 0 << 6000 << 6000 << QStringLiteral("\n");
    QTest::newRow("half of it by more lines in CRLF") << 1000 << 4000 << 4500 << QStringLiteral("\r\n");
    QTest::newRow("nothing, by lines broken by a lone CR") << 6000 << 6000 << 5000 << QStringLiteral("\r");
}

void TestCodeTextEditor::longPasteOverASelection_keepsTheTextWidth()
{
    // The gutter is as wide as the paste's largest line count needs before the first slice goes in, and
    // stays so: each change of the text's width (the viewport's) lays out every line of the text again.
    QFETCH(int, selectFromLine);
    QFETCH(int, selectToLine);
    QFETCH(int, pastedLines);
    QFETCH(QString, lineBreak);
    const auto linesOf = [](int count, const QString& word, const QString& lineBreak) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("let %1%2 = \"%3\"").arg(word).arg(i).arg(QString(20, u'x')) + lineBreak;
        return text;
    };
    auto editor = shownEditor(linesOf(6000, QStringLiteral("old"), QStringLiteral("\n")));
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    QTextCursor selection(view->document());
    selection.setPosition(view->document()->findBlockByNumber(selectFromLine).position());
    selection.setPosition(view->document()->findBlockByNumber(selectToLine).position(),
                          QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    QList<std::pair<int, int>> widths;
    connect(view->document(), &QTextDocument::contentsChange, editor.get(), [&] {
        widths.append({editor->gutterView()->width(), view->viewport()->width()});
    });

    view->pasteText(linesOf(pastedLines, QStringLiteral("new"), lineBreak));
    QVERIFY(view->isPasting());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isPasting(), 60000);

    QCOMPARE(view->document()->blockCount(), 6001 - (selectToLine - selectFromLine) + pastedLines);
    QVERIFY(widths.size() > 2);
    const std::pair<int, int> final{editor->gutterView()->width(), view->viewport()->width()};
    QCOMPARE(final.first, CodeLineNumberGutterView::widthFor(view->document()->blockCount()));
    for (const auto& width : std::as_const(widths))
        QCOMPARE(width, final);
}

void TestCodeTextEditor::longPaste_goesInSlicedInPlaceOfTheSelection()
{
    const QString before = QStringLiteral("let a = 1\nlet b = \"x\"\nlet c = 3\n");
    auto editor = shownEditor(before);
    QVERIFY(editor);
    editor->setLanguage(QStringLiteral("swift"));
    QString pasted;
    for (int line = 0; pasted.size() < 2 * 1024 * 1024; ++line)
        pasted += QStringLiteral("let v%1 = \"it's %1\" // it's\r\n").arg(line);
    auto* data = new QMimeData;
    data->setText(pasted);
    QGuiApplication::clipboard()->setMimeData(data);
    CodeTextView* view = editor->textView();
    QTextCursor selection(view->document());
    selection.setPosition(4);
    selection.setPosition(15, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(view->isPasting());
    QVERIFY(view->document()->characterCount() - 1 < before.size() + pasted.size() / 2);
    QTest::keyClicks(view, QStringLiteral("zz"));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isPasting(), 60000);
    QGuiApplication::clipboard()->clear();
    QVERIFY(!view->isReadOnly());
    QString expected = before;
    expected.replace(4, 11, QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(editor->source(), expected);
    QCOMPARE(view->textCursor().position(), 4 + int(pasted.size() - pasted.count(QLatin1Char('\r'))));
    // Strings here run from the apostrophe of one line's comment into the next line.
    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(expected, QStringLiteral("swift")), int(expected.size()));
    editor->highlighter()->finishColouring();
    int offset = 0;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        const std::vector<CodeHighlighter::Role> roles(full.begin() + offset,
                                                       full.begin() + offset + b.length() - 1);
        QVERIFY2(editor->highlighter()->blockRoles(b) == roles, qPrintable(QString::number(b.blockNumber())));
        offset += b.length();
    }
    view->undo();
    QCOMPARE(editor->source(), before);
}

// Each number's row is its line's first row in the text view, wherever the view is scrolled.
void TestCodeTextEditor::gutter_linesUpWithTextAtAnyScroll()
{
    auto editor = shownEditor(numberedLines(300));
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    CodeLineNumberGutterView* gutter = editor->gutterView();
    QCOMPARE(gutter->lineCount(), 301);
    for (int value : {0, 1, 37, 150, view->verticalScrollBar()->maximum()}) {
        view->verticalScrollBar()->setValue(value);
        QApplication::processEvents();
        const auto rows = gutter->visibleRows();
        QVERIFY(!rows.empty());
        QCOMPARE(rows.front().number, view->topBlock().blockNumber() + 1);
        const qreal viewportTop = view->viewport()->mapTo(editor.get(), QPoint()).y();
        for (const auto& row : rows) {
            const QTextBlock block = view->document()->findBlockByNumber(row.number - 1);
            const QRectF line = view->blockRectInViewport(block);
            const qreal firstRowTop = line.top() + block.layout()->lineAt(0).y() + viewportTop;
            QVERIFY2(std::abs(row.rect.top() - firstRowTop) < 0.01, qPrintable(QString::number(row.number)));
            QCOMPARE(row.rect.height(), block.layout()->lineAt(0).height());
        }
        // Rows follow each other without gaps or overlaps.
        for (size_t k = 1; k < rows.size(); ++k)
            QVERIFY(std::abs(rows[k].rect.top() - rows[k - 1].rect.bottom()) < 0.01);
    }
}

void TestCodeTextEditor::gutter_showsTheLastNumberWhole_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("extraDigits");
    QTest::newRow("four digits: the usual width") << 9999 << 0;
    QTest::newRow("five digits") << 10000 << 1;
    QTest::newRow("100,000 lines") << 100000 << 2;
}

void TestCodeTextEditor::gutter_showsTheLastNumberWhole()
{
    QFETCH(int, lines);
    QFETCH(int, extraDigits);
    QString text;
    for (int i = 1; i < lines; ++i)
        text += QStringLiteral("x\n");
    auto editor = shownEditor(text);
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    CodeLineNumberGutterView* gutter = editor->gutterView();
    QCOMPARE(gutter->lineCount(), lines);
    const qreal digit =
        QFontMetricsF(CodeLineNumberGutterView::numberFont()).horizontalAdvance(QLatin1Char('0'));
    QCOMPARE(gutter->width(), CodeLineNumberGutterView::gutterWidth + int(std::ceil(digit * extraDigits)));
    QCOMPARE(view->x(), gutter->width());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const auto rows = gutter->visibleRows();
    QVERIFY(!rows.empty());
    QCOMPARE(rows.back().number, lines);
    // Right-aligned before the inset, the widest number still starts inside the strip.
    const qreal left =
        gutter->width() - CodeLineNumberGutterView::numberRightInset -
        QFontMetricsF(CodeLineNumberGutterView::numberFont()).horizontalAdvance(QString::number(lines));
    QVERIFY2(left >= 0, qPrintable(QString::number(left)));
}

// The strip has no background, so each repaint of it repaints the editor beneath: lines added far
// below the last number shown (a long text going in) must not ask for one.
void TestCodeTextEditor::gutter_repaintsForALineCountOnlyWhenItsNumbersChange()
{
    // Read-only: no caret blinks (a caret's repaint takes the gutter along).
    auto editor = shownEditor(numberedLines(999), false);
    QVERIFY(editor);
    CodeLineNumberGutterView* gutter = editor->gutterView();
    // The lines around the screen are coloured on a later turn.
    QTRY_VERIFY(!editor->highlighter()->isColouringPending());
    // Their repaint goes before the count starts.
    TestSupport::runTurns();
    PaintCounter paints(gutter);
    gutter->setLineCount(5000);
    QApplication::processEvents();
    QCOMPARE(paints.count, 0);

    // At the end of the text the count decides which numbers show.
    gutter->setLineCount(1000);
    editor->textView()->verticalScrollBar()->setValue(editor->textView()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QCOMPARE(gutter->visibleRows().back().number, 1000);
    const int before = paints.count;
    gutter->setLineCount(990);
    QTRY_VERIFY(paints.count > before);
    QCOMPARE(gutter->visibleRows().back().number, 990);
}

// Each change of the text view's width lays out every line again: a text put in bit by bit reserves
// the width its final line count needs, so the view keeps one width while it grows.
void TestCodeTextEditor::gutter_reservedWidthHoldsUntilDropped()
{
    auto editor = shownEditor(QStringLiteral("a"));
    QVERIFY(editor);
    CodeTextView* view = editor->textView();
    CodeLineNumberGutterView* gutter = editor->gutterView();
    const int wide = CodeLineNumberGutterView::widthFor(120000);
    QVERIFY(wide > CodeLineNumberGutterView::gutterWidth);

    editor->reserveLineNumbers(120000);
    view->setPlainText(QString());
    QCOMPARE(gutter->width(), wide);
    const int textWidth = view->width();
    QTextCursor end(view->document());
    for (int chunk = 0; chunk < 12; ++chunk) {
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("x\n").repeated(10000));
        QCOMPARE(gutter->width(), wide);
        QCOMPARE(view->width(), textWidth);
    }
    QCOMPARE(view->document()->blockCount(), 120001);
    editor->reserveLineNumbers(0);
    QCOMPARE(gutter->width(), CodeLineNumberGutterView::widthFor(120001));
    QCOMPARE(view->x(), gutter->width());

    // Dropped on a short text, the gutter narrows to what the text needs.
    view->setPlainText(QStringLiteral("a\nb"));
    QCOMPARE(gutter->width(), CodeLineNumberGutterView::gutterWidth);
    editor->reserveLineNumbers(200000);
    editor->reserveLineNumbers(0);
    QCOMPARE(gutter->width(), CodeLineNumberGutterView::gutterWidth);
}

void TestCodeTextEditor::thumbGeometry_data()
{
    QTest::addColumn<qreal>("document");
    QTest::addColumn<qreal>("visible");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("track");
    QTest::addColumn<QRectF>("thumb");
    QTest::newRow("half visible, at 200") << 800.0 << 400.0 << 200.0 << 300.0 << QRectF(75, 0, 150, 12);
    QTest::newRow("half visible, at the end") << 800.0 << 400.0 << 400.0 << 300.0 << QRectF(150, 0, 150, 12);
    QTest::newRow("past the end clamps") << 800.0 << 400.0 << 900.0 << 300.0 << QRectF(150, 0, 150, 12);
    QTest::newRow("negative offset counts as 0") << 800.0 << 400.0 << -20.0 << 300.0 << QRectF(0, 0, 150, 12);
    QTest::newRow("tiny ratio: at least 36") << 900.0 << 30.0 << 0.0 << 300.0 << QRectF(0, 0, 36, 12);
    QTest::newRow("fits: none") << 400.0 << 400.0 << 0.0 << 300.0 << QRectF();
    QTest::newRow("no track: none") << 800.0 << 400.0 << 0.0 << 0.0 << QRectF();
}

void TestCodeTextEditor::thumbGeometry()
{
    QFETCH(qreal, document);
    QFETCH(qreal, visible);
    QFETCH(qreal, offset);
    QFETCH(qreal, track);
    QFETCH(QRectF, thumb);
    QCOMPARE(CodeHorizontalScrollIndicatorView::computeThumbRect(document, visible, offset, track), thumb);
}

void TestCodeTextEditor::overflowThreshold_data()
{
    QTest::addColumn<qreal>("document");
    QTest::addColumn<bool>("overflow");
    QTest::newRow("+1 hidden") << 401.0 << false;
    QTest::newRow("+1.5 shown") << 401.5 << true;
}

void TestCodeTextEditor::overflowThreshold()
{
    QFETCH(qreal, document);
    QFETCH(bool, overflow);
    QCOMPARE(CodeHorizontalScrollIndicatorView::hasHorizontalOverflow(document, 400, 300), overflow);
    const QRectF thumb = CodeHorizontalScrollIndicatorView::computeThumbRect(document, 400, 0, 300);
    QCOMPARE(CodeHorizontalScrollIndicatorView::thumbHitRect(thumb, overflow).isEmpty(), !overflow);
}

void TestCodeTextEditor::pointer_scrollsToEnds()
{
    using V = CodeHorizontalScrollIndicatorView;
    QCOMPARE(V::offsetForPointer(0, 800, 400, 300), std::optional<qreal>(0));
    QCOMPARE(V::offsetForPointer(300, 800, 400, 300), std::optional<qreal>(400));
    // Centred under the pointer: at 150 the thumb (150 wide) starts at 75, half way.
    QCOMPARE(V::offsetForPointer(150, 800, 400, 300), std::optional<qreal>(200));
    QCOMPARE(V::offsetForPointer(100, 400, 400, 300), std::nullopt);
    // 4 pixels beside the thumb still count as on it.
    QVERIFY(V::thumbHitRect(QRectF(75, 0, 150, 12), true).contains(QPointF(72, 6)));
}

void TestCodeTextEditor::thumb_showsOnlyForWideTextAndFollowsPresses()
{
    auto editor = shownEditor(QStringLiteral("short\n"));
    QVERIFY(editor);
    CodeHorizontalScrollIndicatorView* thumb = editor->horizontalIndicatorView();
    QVERIFY(!thumb->isVisible());
    editor->setSource(QStringLiteral("short\n") + QString(400, QLatin1Char('x')) + QStringLiteral("\nend"));
    QTRY_VERIFY(thumb->isVisible());
    QScrollBar* bar = editor->textView()->horizontalScrollBar();
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(thumb->width() - 1, 6));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(thumb->isDragging());
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(thumb->width() - 1, 6));
    QVERIFY(!thumb->isDragging());
    QTest::mouseClick(thumb, Qt::LeftButton, {}, QPoint(0, 6));
    QCOMPARE(bar->value(), 0);
}

void TestCodeTextEditor::resizeDrag_defersEstimateUntilItEnds()
{
    auto editor = shownEditor(QStringLiteral("a\n"));
    QVERIFY(editor);
    auto* layout = qobject_cast<CodeTextDocumentLayout*>(editor->textView()->document()->documentLayout());
    QVERIFY(layout);
    const qreal before = layout->minimumWidth();
    editor->setResizeActive(true);
    editor->setSource(QString(300, QLatin1Char('x')));
    QCOMPARE(layout->minimumWidth(), before);
    editor->setResizeActive(false);
    QCOMPARE(layout->minimumWidth(), editor->measureLine(QString(300, QLatin1Char('x'))) + 51);
}

// What follows a document asked for soon runs once that document is shown: at once for a short one, after
// the slices for a long one, and never when another document was asked for meanwhile.
void TestCodeTextEditor::documentShownSoon_runsItsFollowUpOnceShown_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("otherAskedFor");
    QTest::addColumn<bool>("runsInTheCall");
    QTest::addColumn<bool>("runs");
    QTest::newRow("short") << 10 << false << true << true;
    QTest::newRow("long") << 40000 << false << false << true;
    QTest::newRow("long, another asked for first") << 40000 << true << false << false;
}

void TestCodeTextEditor::documentShownSoon_runsItsFollowUpOnceShown()
{
    QFETCH(int, lines);
    QFETCH(bool, otherAskedFor);
    QFETCH(bool, runsInTheCall);
    QFETCH(bool, runs);
    CodeTextEditor editor;
    editor.resize(600, 400);
    editor.show();
    QTextDocument lent;
    lent.setDocumentLayout(new CodeTextDocumentLayout(&lent));
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    lent.setPlainText(text);
    QTextDocument* shownThen = nullptr;
    int runCount = 0;
    editor.showDocumentSoon(&lent, [&] {
        ++runCount;
        shownThen = editor.textView()->document();
    });
    QCOMPARE(runCount, runsInTheCall ? 1 : 0);
    if (otherAskedFor)
        editor.showDocument(nullptr);
    QTRY_VERIFY(!editor.isHandingOver());
    // The turns on which a slice of a hand-over left going would run, and its follow-up after it.
    TestSupport::runTurns();
    QCOMPARE(runCount, runs ? 1 : 0);
    if (runs)
        QCOMPARE(shownThen, &lent);
    QCOMPARE(editor.textView()->document() == &lent, !otherAskedFor);
    editor.showDocument(nullptr);
}

// Edit on a minified script hands over a document of long lines, each of which costs a pass of shaping
// to lay out. The turn that shows it lays out none of them (the gutter and the scroll range take rows of
// the line height) and colours the screen, so that the first paint lays each line shown out once, with
// its colours: laid out first, they lost their layouts to their colours and were laid out again, and
// the last screenful was laid out for the scroll range alone.
void TestCodeTextEditor::longLinesShownSoon_areColouredBeforeTheyAreLaidOut()
{
    QTextDocument lent;
    lent.setDocumentLayout(new CodeTextDocumentLayout(&lent));
    auto editor = shownEditor(QStringLiteral("short\n"));
    QVERIFY(editor);
    lent.setPlainText(longLines(400, 2000));
    const int screen =
        int(editor->textView()->viewport()->height() / QFontMetricsF(editor->textView()->font()).height()) +
        1;
    QStringList laidOutWhenShown;
    bool colouredWhenShown = false;
    bool shown = false;
    std::vector<CodeLineNumberGutterView::Row> rowsWhenShown;
    editor->showDocumentSoon(&lent, [&] {
        shown = true;
        rowsWhenShown = editor->gutterView()->visibleRows();
        colouredWhenShown = editor->isScreenColoured();
        for (QTextBlock b = lent.begin(); b.isValid(); b = b.next())
            if (b.layout() && b.layout()->lineCount() > 0)
                laidOutWhenShown << QString::number(b.blockNumber());
    });
    QVERIFY(editor->isHandingOver());
    QTRY_VERIFY(shown);
    QVERIFY2(laidOutWhenShown.isEmpty(), qPrintable(laidOutWhenShown.join(QLatin1Char(' '))));
    QVERIFY(colouredWhenShown);
    // The gutter numbered each row where the line is then drawn.
    editor->grab();
    const std::vector<CodeLineNumberGutterView::Row> rows = editor->gutterView()->visibleRows();
    QVERIFY(rows.size() >= 2);
    QCOMPARE(rowsWhenShown.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        QCOMPARE(rowsWhenShown[k].number, rows[k].number);
        QCOMPARE(rowsWhenShown[k].rect, rows[k].rect);
    }
    for (const CodeLineNumberGutterView::Row& row : rows) {
        const QTextBlock block = lent.findBlockByNumber(row.number - 1);
        QVERIFY(block.layout()->lineCount() > 0);
        QVERIFY(!block.layout()->formats().isEmpty());
        const QRectF drawn = editor->textView()->blockRectInViewport(block).translated(
            0, editor->textView()->viewport()->mapTo(editor.get(), QPoint()).y());
        QCOMPARE(row.rect.top(), drawn.top() + block.layout()->lineAt(0).y());
    }
    const QStringList laidOutOffScreen = laidOutPast(lent, screen);
    QVERIFY2(laidOutOffScreen.isEmpty(), qPrintable(laidOutOffScreen.join(QLatin1Char(' '))));
    QVERIFY(hasTheScrollRangeOfTheLaidOutText(*editor->textView()));
    editor->showDocument(nullptr);
}

// Revert of a minified script fills the editor a slice at a time, and the view is told the new size
// now and then: it laid out the last screenful each time to find its scroll range, a screen of long
// lines a few times a second, for as long as the fill went on.
void TestCodeTextEditor::longLinesFilledInSlices_layOutNoLineOffScreen()
{
    auto editor = shownEditor(QStringLiteral("short\n"));
    QVERIFY(editor);
    const int screen =
        int(editor->textView()->viewport()->height() / QFontMetricsF(editor->textView()->font()).height()) +
        1;
    PlainTextFeeder feeder(editor->textView());
    feeder.setInserter([&editor](QTextCursor& end, QStringView slice) { editor->appendText(end, slice); });
    feeder.setSliceLength(PlainTextFeeder::minimumSliceLength * 4);
    QTimer ticker;
    ticker.start(1);
    bool done = false;
    feeder.fill(longLines(300, 1500), [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    editor->grab();
    QCOMPARE(editor->textView()->document()->blockCount(), 301);
    // The view follows its cursor to the end of the first slice, and comes back to the start once the
    // text is in: those lines were shown.
    const QStringList laidOutOffScreen = laidOutPast(*editor->textView()->document(), 3 * screen);
    QVERIFY2(laidOutOffScreen.isEmpty(), qPrintable(laidOutOffScreen.join(QLatin1Char(' '))));
    QVERIFY(hasTheScrollRangeOfTheLaidOutText(*editor->textView()));
}

// Revert fills the editor a slice at a time. A slice that goes in on screen changes the rows from the
// line it continues down, and only those are drawn again: each line drawn is drawn whole, and the whole
// screen of long lines drawn for every slice made a revert of a minified script of a megabyte take
// ten seconds.
void TestCodeTextEditor::sliceOnScreen_repaintsOnlyTheRowsItChanged()
{
    auto editor = shownEditor(QStringLiteral("short\n"));
    QVERIFY(editor);
    QWidget* viewport = editor->textView()->viewport();
    struct WholePaints : QObject
    {
        int count = 0;
        int height = 0;
        int firstRow = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                const QRect painted = static_cast<QPaintEvent*>(event)->region().boundingRect();
                if (painted.top() <= firstRow && painted.height() >= height / 2)
                    ++count;
            }
            return false;
        }
    } whole;
    whole.height = viewport->height();
    // Where the first line's row starts (the document's margin).
    whole.firstRow = int(editor->textView()->document()->documentMargin());
    viewport->installEventFilter(&whole);
    PlainTextFeeder feeder(editor->textView());
    feeder.setInserter([&editor](QTextCursor& end, QStringView slice) { editor->appendText(end, slice); });
    feeder.setSliceLength(PlainTextFeeder::minimumSliceLength);
    int slices = 0;
    connect(editor->textView()->document(), &QTextDocument::contentsChange, this, [&] { ++slices; });
    QTimer ticker;
    ticker.start(1);
    bool done = false;
    feeder.fill(longLines(40, 8000), [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    TestSupport::runTurns();
    QVERIFY2(slices >= 8, qPrintable(QString::number(slices)));
    // Drawn whole only for what happens once whatever the slices: the text cleared, each scroll bar
    // coming in (the viewport changes size), and the view going back to the start once the text is in.
    // On a loaded machine these come in turns of their own rather than in one paint.
    QVERIFY2(whole.count <= 4, qPrintable(QString::number(whole.count)));
}

void TestCodeTextEditor::widthChange_laysOutNoLineOffScreen_data()
{
    QTest::addColumn<bool>("firstShown");
    QTest::newRow("shown for the first time, filled while hidden") << true;
    QTest::newRow("widened") << false;
}

// Lines never wrap, so a new width of the view has no line laid out again: a line laid out far below
// the screen keeps its layout. Edit on a Markdown file of 15 MB showed the editor, filled while hidden,
// for the first time, and every line of it was given a layout anew in that one turn.
void TestCodeTextEditor::widthChange_laysOutNoLineOffScreen()
{
    QFETCH(bool, firstShown);
    QStackedWidget stack;
    stack.resize(600, 400);
    stack.addWidget(new QWidget);
    auto* editor = new CodeTextEditor;
    stack.addWidget(editor);
    editor->setLanguage(QStringLiteral("swift"));
    // A right-to-left line among them.
    editor->setSource(QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\n") +
                      numberedLines(20000));
    if (!firstShown)
        stack.setCurrentWidget(editor);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QTextDocument* document = editor->textView()->document();
    const QTextBlock far = document->findBlockByNumber(15000);
    document->documentLayout()->blockBoundingRect(far);
    QVERIFY(far.layout()->lineCount() > 0);
    const int widthBefore = editor->textView()->viewport()->width();
    if (firstShown)
        stack.setCurrentWidget(editor);
    else
        stack.resize(900, 400);
    TestSupport::runTurns();
    QVERIFY(editor->textView()->viewport()->width() != widthBefore || firstShown);
    QVERIFY2(far.layout()->lineCount() > 0, "a line far off screen was laid out again");
    // Every line starts at the left edge, a right-to-left one too, whatever width it was laid out at: a
    // document no view gave a width has its lines laid out over the widest width there is.
    const QTextBlock rightToLeft = document->firstBlock();
    document->documentLayout()->blockBoundingRect(rightToLeft);
    QCOMPARE(rightToLeft.layout()->lineAt(0).naturalTextRect().left(), document->documentMargin());
    QTextDocument lent;
    lent.setDocumentLayout(new CodeTextDocumentLayout(&lent));
    lent.setPlainText(QStringLiteral("\u05e9\u05dc\u05d5\u05dd\nabc\n"));
    editor->showDocument(&lent);
    TestSupport::runTurns();
    lent.documentLayout()->blockBoundingRect(lent.firstBlock());
    QCOMPARE(lent.firstBlock().layout()->lineAt(0).naturalTextRect().left(), lent.documentMargin());
    editor->showDocument(nullptr);
    // The view still goes where the text is: the last line can be reached and its text is there.
    editor->textView()->moveCursor(QTextCursor::End);
    QCOMPARE(editor->textView()->textCursor().blockNumber(), document->blockCount() - 1);
    QVERIFY(editor->textView()->verticalScrollBar()->value() > 0);
}

// A document let go with a long text's buffer is deleted on a pool thread, and the editor is left with
// an empty one.
void TestCodeTextEditor::releasedDocument_isDeletedOffTheUiThread()
{
    std::atomic<QThread*> deletedOn = nullptr;
    auto editor = std::make_unique<CodeTextEditor>();
    editor->setLanguage(QStringLiteral("swift"));
    editor->setSource(numberedLines(5000));
    // A selection the text view keeps a cursor of.
    QTest::mouseDClick(editor->textView()->viewport(), Qt::LeftButton, {}, QPoint(30, 20));
    const QPointer<QTextDocument> old = editor->textView()->document();
    noteTheThreadItIsDeletedOn(old.data(), deletedOn);
    editor->releaseDocumentInBackground();
    QVERIFY(editor->textView()->document() != old.data());
    QVERIFY(editor->textView()->document()->isEmpty());
    // Whatever the release set going has run: the loop's turns and the pool's tasks.
    TestSupport::runTurns();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(!old.isNull());
    editor.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(old.isNull());
    QVERIFY(deletedOn.load() != nullptr);
    QVERIFY(deletedOn.load() != QThread::currentThread());
    // The highlighter let go of it too: a chunk timer left running would reach into it.
    TestSupport::runTurns();
}

// Released while it shows a lent document, the editor lets its own long text go the same way, and
// never shows it again: shown, each of its lines would be laid out in one turn.
void TestCodeTextEditor::release_letsTheOwnDocumentGoOffTheUiThreadWithoutShowingIt()
{
    std::atomic<QThread*> deletedOn = nullptr;
    auto editor = std::make_unique<CodeTextEditor>();
    editor->setSource(numberedLines(5000));
    const QPointer<QTextDocument> own = editor->textView()->document();
    noteTheThreadItIsDeletedOn(own.data(), deletedOn);
    // Released with the editor, as the shown document is.
    auto* lent = new QTextDocument;
    lent->setDocumentLayout(new CodeTextDocumentLayout(lent));
    lent->setPlainText(QStringLiteral("lent"));
    const QPointer<QTextDocument> lentAlive = lent;
    editor->showDocument(lent);
    editor->releaseDocumentInBackground();
    editor->showDocument(nullptr);
    QVERIFY(editor->textView()->document() != own.data());
    QVERIFY(editor->textView()->document()->isEmpty());
    TestSupport::runTurns();
    QVERIFY(!own.isNull());
    editor.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(own.isNull());
    QVERIFY(lentAlive.isNull());
    QVERIFY(deletedOn.load() != nullptr);
    QVERIFY(deletedOn.load() != QThread::currentThread());
}

void TestCodeTextEditor::slicedFill_measuresTheWidthOfTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    const QString lines = QStringLiteral("short\n").repeated(3000);
    // The widest line crosses the end of the first slice: its two halves are each narrower.
    QTest::newRow("widest line cut by a slice") << lines.left(4000) + QString(400, QLatin1Char('w')) + lines;
    QTest::newRow("tabs, crlf and wide letters") << QStringLiteral("a\tb\r\n").repeated(2000) +
                                                        QStringLiteral("\u6f22\u5b57").repeated(60) +
                                                        QStringLiteral("\r\nx\ry\u2029z\n").repeated(500);
}

// Lines measured from each slice as it goes in give the width one measure of the whole text gives.
void TestCodeTextEditor::slicedFill_measuresTheWidthOfTheWholeText()
{
    QFETCH(QString, text);
    CodeTextEditor whole;
    whole.setSource(text);

    CodeTextEditor sliced;
    PlainTextFeeder feeder(sliced.textView());
    feeder.setSliceLength(PlainTextFeeder::minimumSliceLength);
    feeder.setInserter([&sliced](QTextCursor& end, QStringView slice) { sliced.appendText(end, slice); });
    bool done = false;
    feeder.fill(text, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(sliced.textView()->document()->characterCount(), whole.textView()->document()->characterCount());
    QVERIFY(whole.estimatedTextAreaSize().width() > 400);
    QCOMPARE(sliced.estimatedTextAreaSize(), whole.estimatedTextAreaSize());
}

void TestCodeTextEditor::slicedFill_coloursAsAFullHighlight_data()
{
    QTest::addColumn<int>("sliceLength");
    // Escaped quotes, comments with apostrophes, f-strings: wherever the pieces end, the string scan
    // must carry on as over the whole text.
    QTest::newRow("shortest slices") << int(PlainTextFeeder::minimumSliceLength);
    QTest::newRow("odd slices") << int(PlainTextFeeder::minimumSliceLength * 5 / 2 + 7);
    QTest::newRow("default slices") << int(PlainTextFeeder::defaultSliceLength);
}

void TestCodeTextEditor::slicedFill_coloursAsAFullHighlight()
{
    QFETCH(int, sliceLength);
    QString text;
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("# Section %1: totals of the table\n"
                               "def total_%1(rows, name='row \\'quoted\\''):\n"
                               "    label = \"row %1 of \" + name  # keep\n"
                               "    if len(rows) > %2 and not name:\n"
                               "        return None\n"
                               "    ratio = %1.25 * len(rows) + 0x1f\n"
                               "    for row in rows:\n"
                               "        yield f'{label}: {row}'  # it's done\n"
                               "    return True\n\n")
                    .arg(i)
                    .arg(i % 97);
    CodeTextEditor sliced;
    sliced.setLanguage(QStringLiteral("python"));
    PlainTextFeeder feeder(sliced.textView());
    feeder.setSliceLength(sliceLength);
    feeder.setInserter([&sliced](QTextCursor& end, QStringView slice) { sliced.appendText(end, slice); });
    bool done = false;
    feeder.fill(text, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    CodeSyntaxHighlighter* highlighter = sliced.highlighter();
    highlighter->finishColouring();
    const std::vector<CodeHighlighter::Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, QStringLiteral("python")), int(text.size()));
    const QTextDocument* document = sliced.textView()->document();
    QCOMPARE(document->characterCount() - 1, text.size());
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        const std::vector<CodeHighlighter::Role> expected(full.begin() + b.position(),
                                                          full.begin() + b.position() + b.length() - 1);
        QVERIFY2(highlighter->blockRoles(b) == expected, qPrintable(QString::number(b.blockNumber())));
    }
}

void TestCodeTextEditor::findBar_findsWrapsAndClosesOnEscape()
{
    auto editor = shownEditor(numberedLines(50, QStringLiteral(" // needle")));
    QVERIFY(editor);
    CodeFindBar* bar = editor->findBar();
    QVERIFY(!bar->isVisible());
    QTest::keyClick(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(bar->field()->hasFocus());
    QTest::keyClicks(bar->field(), QStringLiteral("needle"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(editor->textView()->textCursor().selectedText(), QStringLiteral("needle"));
    const int first = editor->textView()->textCursor().position();
    QTest::keyClick(bar->field(), Qt::Key_Return); // the only match: found again after wrapping
    QCOMPARE(editor->textView()->textCursor().position(), first);
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(editor->textView()->hasFocus());
}

// The chat's Escape chain watches the whole application and keeps a press it used; the bar then stays.
void TestCodeTextEditor::findBar_leavesEscapeToAnEarlierChain()
{
    auto editor = shownEditor(QStringLiteral("abc"));
    QVERIFY(editor);
    struct Chain : QObject
    {
        bool hasSomethingToClose = true;
        bool eventFilter(QObject*, QEvent* event) override
        {
            return hasSomethingToClose && event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        }
    } chain;
    qApp->installEventFilter(&chain);
    editor->openFindBar();
    QTest::keyClick(editor->findBar()->field(), Qt::Key_Escape);
    QVERIFY(editor->findBar()->isVisible());
    chain.hasSomethingToClose = false;
    editor->textView()->setFocus();
    QTest::keyClick(editor->textView(), Qt::Key_Escape);
    QVERIFY(!editor->findBar()->isVisible());
    qApp->removeEventFilter(&chain);
}

QTEST_MAIN(TestCodeTextEditor)
#include "tst_codetexteditor.moc"
