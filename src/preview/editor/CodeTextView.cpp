#include "preview/editor/CodeTextView.h"

#include "components/ClipboardData.h"
#include "components/FocusFrame.h"
#include "components/SlicedPaste.h"
#include "preview/editor/CodeTextDocumentLayout.h"
#include "theme/UiFont.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

CodeTextView::CodeTextView(QWidget* parent) : QPlainTextEdit(parent), m_paste(nullptr)
{
    setObjectName(QStringLiteral("CodeTextView"));
    auto* document = new QTextDocument(this);
    document->setDocumentLayout(new CodeTextDocumentLayout(document));
    setDocument(document);
    followLayout();
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setFont(UiFont::monospaced(13));
    setBackgroundVisible(false);
    FocusFrame::install(this);
    // The text starts 7 pixels from the gutter and its first line 18 from the top; the bottom 12 belong
    // to the thumb strip.
    document->setDocumentMargin(7);
    setViewportMargins(0, 11, 0, 12);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    updateTabStop();
    m_paste = new SlicedPaste(this);
}

void CodeTextView::showDocument(QTextDocument* document)
{
    if (document == this->document())
        return;
    letGoOfKeptGlyphs();
    {
        // Taking a document, the plain-text edit lays out the cursor's line (it must be laid out: the
        // view asks for its text lines), drops every layout and finds its scroll range from the last
        // screenful, which it lays out. Laid out, each long line is shaped whole.
        const QSignalBlocker quiet(document->documentLayout());
        if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
            layout->ensureBlockLayout(document->begin());
        const CodeTextDocumentLayout::Estimating estimating(document->documentLayout());
        setDocument(document);
    }
    followLayout();
    correctScrollRange();
    viewport()->update();
    // Setting a font lays out every line again, even the same font.
    if (document->defaultFont() != font())
        document->setDefaultFont(font());
    document->setDocumentMargin(7);
    updateTabStop();
}

bool CodeTextView::isPasting() const
{
    return m_paste->isPasting();
}

QRectF CodeTextView::blockRectInViewport(const QTextBlock& block) const
{
    return blockBoundingGeometry(block).translated(contentOffset());
}

bool CodeTextView::isSaveKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_S && event->modifiers().testFlag(Qt::ControlModifier);
}

bool CodeTextView::isFindKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_F && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool CodeTextView::event(QEvent* event)
{
    // Ctrl+F is claimed here so the press comes to this view. Ctrl+S is not: the window's "Save File"
    // action takes it whenever it is enabled, and a press it leaves reaches keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isFindKey(key)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CodeTextView::keyPressEvent(QKeyEvent* event)
{
    if (isSaveKey(event)) {
        // The window's action saves; a press that reaches this view found it disabled.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_onEscape && m_onEscape()) {
        event->accept();
        return;
    }
    if (isFindKey(event)) {
        event->accept();
        Q_EMIT findRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeTextView::setEditable(bool editable)
{
    setReadOnly(!editable);
    if (!editable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CodeTextView::resizeEvent(QResizeEvent* event)
{
    // Lines never wrap, so a new width changes no line's layout; yet the plain-text edit hands every
    // change of width to its layout, which clears (and first makes) a layout object for each line of
    // the document. Shown for the first time, or widened with a pane, an editor holding a file of
    // hundreds of thousands of lines held the window for seconds. Only the height is passed on, for
    // the scroll range; the lines keep the width they were laid out at.
    {
        const CodeTextDocumentLayout::Estimating estimating(document()->documentLayout());
        if (lineWrapMode() == QPlainTextEdit::NoWrap && event->oldSize().width() != event->size().width()) {
            QResizeEvent heightOnly(event->size(), QSize(event->size().width(), event->oldSize().height()));
            QPlainTextEdit::resizeEvent(&heightOnly);
        } else {
            QPlainTextEdit::resizeEvent(event);
        }
    }
    correctScrollRange();
    Q_EMIT viewportChanged();
}

void CodeTextView::paintEvent(QPaintEvent* event)
{
    keepGlyphsOfLongLinesShown();
    QPlainTextEdit::paintEvent(event);
}

void CodeTextView::followLayout()
{
    disconnect(m_sizeFollowed);
    // After the plain-text edit's own handler, which sets the range first.
    m_sizeFollowed = connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                             this, &CodeTextView::correctScrollRange);
}

void CodeTextView::correctScrollRange()
{
    if (centerOnScroll() || !isVisible())
        return;
    QTextDocument* shown = document();
    QAbstractTextDocumentLayout* layout = shown->documentLayout();
    const CodeTextDocumentLayout::Estimating estimating(layout);
    const qreal visible = viewport()->rect().height() - shown->documentMargin() - 1;
    qreal y = 0;
    int visibleFromBottom = 0;
    for (QTextBlock block = shown->lastBlock(); block.isValid(); block = block.previous()) {
        if (!block.isVisible())
            continue;
        y += layout->blockBoundingRect(block).height();
        const QTextLayout* lines = block.layout();
        // A line not laid out yet is one row (lines never wrap).
        const int rows = std::max(1, lines->lineCount());
        if (y > visible) {
            int row = 0;
            while (row < lines->lineCount() && lines->lineAt(row).naturalTextRect().top() < y - visible)
                ++row;
            if (row < lines->lineCount())
                visibleFromBottom += rows - row;
            break;
        }
        visibleFromBottom += rows;
    }
    const int maximum = std::max(0, shown->lineCount() - visibleFromBottom);
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() != maximum || bar->minimum() != 0)
        bar->setRange(0, maximum);
    if (bar->pageStep() != visibleFromBottom)
        bar->setPageStep(visibleFromBottom);
}

// A line's layout lets go of its glyphs once it is laid out, so a paint shaped each long line twice,
// to lay it out and to draw it, and every later paint (the cursor's blink, a selection) shaped it again:
// a screen of lines of 8,000 characters took a few tenths of a second each time. The long lines shown
// keep their glyphs, and let them go when they leave the screen, so that what is kept never grows past
// a screen.
void CodeTextView::keepGlyphsOfLongLinesShown()
{
    QTextDocument* shown = document();
    std::vector<QTextCursor> kept;
    {
        // The lines shown are laid out here, before the plain-text edit draws them: a line wider than
        // any laid out before has it find its scroll range again, and the rows it counts need no
        // glyphs (see correctScrollRange).
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(shown->documentLayout());
        const CodeTextDocumentLayout::Estimating estimating(layout);
        const qreal bottom = viewport()->height();
        qreal y = contentOffset().y();
        for (QTextBlock block = firstVisibleBlock(); block.isValid() && y < bottom; block = block.next()) {
            if (!block.isVisible())
                continue;
            if (block.length() >= keptGlyphsLength) {
                block.layout()->setCacheEnabled(true);
                kept.emplace_back(block);
            }
            if (layout)
                layout->ensureBlockLayout(block);
            y += blockBoundingRect(block).height();
        }
    }
    for (const QTextCursor& was : m_glyphsKept) {
        if (was.isNull() || was.document() != shown)
            continue;
        const QTextBlock block = was.block();
        const bool stillShown = std::any_of(
            kept.begin(), kept.end(), [&block](const QTextCursor& now) { return now.block() == block; });
        if (!stillShown)
            letGoOfGlyphs(block);
    }
    m_glyphsKept = std::move(kept);
}

void CodeTextView::letGoOfKeptGlyphs()
{
    for (const QTextCursor& was : m_glyphsKept)
        if (!was.isNull() && was.document() == document())
            letGoOfGlyphs(was.block());
    m_glyphsKept.clear();
}

void CodeTextView::letGoOfGlyphs(const QTextBlock& block)
{
    QTextLayout* layout = block.layout();
    if (!layout || !layout->cacheEnabled())
        return;
    layout->setCacheEnabled(false);
    // A line's layout takes its text from its block: setting its own text only drops what it holds
    // (glyphs and lines); the line is laid out again when it is next shown.
    layout->setText(QString());
}

void CodeTextView::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    Q_EMIT viewportChanged();
}

void CodeTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateTabStop();
}

// A tab is as wide as four spaces, as the width estimate counts it.
void CodeTextView::updateTabStop()
{
    setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}

void CodeTextView::insertFromMimeData(const QMimeData* source)
{
    if (!ClipboardData::isInsertable(source) || isReadOnly())
        return;
    if (const std::optional<QClipboard::Mode> mode = SlicedPaste::otherProgramsClipboard(source);
        mode && source->hasText())
        pasteFromOtherProgram(*mode);
    else if (source->hasText())
        pasteText(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
}

void CodeTextView::pasteFromOtherProgram(QClipboard::Mode mode)
{
    // A paste counts as under way from here (a save waits for it), its text still to come.
    Q_EMIT longPasteStarting(0);
    m_paste->fetchClipboard(mode, [this](const QString& text) { pasteText(text); });
}

void CodeTextView::pasteText(const QString& text)
{
    const QTextCursor cursor = textCursor();
    if (text.size() > SlicedPaste::atOnceLength ||
        cursor.selectionEnd() - cursor.selectionStart() > SlicedPaste::atOnceLength) {
        // The selection goes before the text comes in, so the line count never exceeds the larger of
        // the count now and the count after: a whole text replaced by one as long adds no line at any
        // point (counting the selection's lines as added widened the gutter, and so re-laid out every
        // line of a 50 MB text).
        const QTextDocument* shown = document();
        const int selectedBreaks = shown->findBlock(cursor.selectionEnd()).blockNumber() -
                                   shown->findBlock(cursor.selectionStart()).blockNumber();
        Q_EMIT longPasteStarting(
            int(std::max<qsizetype>(0, SlicedPaste::lineBreakCount(text) - selectedBreaks)));
    }
    m_paste->paste(text);
}
