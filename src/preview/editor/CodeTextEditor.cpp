#include "preview/editor/CodeTextEditor.h"

#include "components/SlicedPaste.h"
#include "components/ThinScroller.h"
#include "files/TextFileIO.h"
#include "preview/editor/CodeDocumentHandOver.h"
#include "preview/editor/CodeFindBar.h"
#include "preview/editor/CodeHorizontalScrollIndicatorView.h"
#include "preview/editor/CodeLineNumberGutterView.h"
#include "preview/editor/CodeSyntaxHighlighter.h"
#include "preview/editor/CodeTextDocumentLayout.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/PlainTextFeeder.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

CodeTextEditor::CodeTextEditor(QWidget* parent)
    : QWidget(parent), m_textView(new CodeTextView(this)), m_ownDocument(m_textView->document()),
      m_gutter(new CodeLineNumberGutterView(this)), m_indicator(new CodeHorizontalScrollIndicatorView(this)),
      m_findBar(new CodeFindBar(m_textView, this)), m_highlighter(new CodeSyntaxHighlighter(this)),
      m_handOver(new CodeDocumentHandOver([this](QStringView line) { return measureLine(line); }, this))
{
    setObjectName(QStringLiteral("CodeTextEditor"));
    m_gutter->setTextView(m_textView);
    m_indicator->setTextView(m_textView);
    // Gutter and thumb lie above the text view.
    m_gutter->raise();
    m_indicator->raise();

    ThinScroller::overlay(m_textView, Qt::Vertical);
    m_textView->setEditable(false);
    m_textView->document()->setUndoRedoEnabled(false);
    m_spaceAdvance = QFontMetricsF(m_textView->font()).horizontalAdvance(QLatin1Char(' '));

    m_highlighter->setPalette(palette());
    m_highlighter->attach(m_textView->document());

    connect(m_textView, &CodeTextView::viewportChanged, this, [this] {
        colourVisibleBlocks();
        m_gutter->update();
        m_indicator->refresh();
    });
    // The text view still asks for repaints while it is deleted with the other children: the gutter
    // alone is the context, so nothing of the editor is reached then.
    connect(m_textView, &QPlainTextEdit::updateRequest, m_gutter,
            [gutter = m_gutter](const QRect&, int) { gutter->update(); });
    QScrollBar* bar = m_textView->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, m_indicator, &CodeHorizontalScrollIndicatorView::refresh);
    connect(bar, &QScrollBar::rangeChanged, m_indicator, &CodeHorizontalScrollIndicatorView::refresh);
    connect(m_textView->document(), &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    connect(m_highlighter, &CodeSyntaxHighlighter::leftUncoloured, this,
            &CodeTextEditor::colourVisibleBlocks);
    connect(m_highlighter, &CodeSyntaxHighlighter::coloured, this, &CodeTextEditor::repaintColoured);
    // The gutter takes the width of a long paste's last line number before the first slice goes in:
    // widening it part way would lay out every line the text holds by then again (a second for a
    // paste reaching 100,000 lines).
    connect(m_textView, &CodeTextView::longPasteStarting, this,
            [this](int lines) { reserveLineNumbers(m_textView->document()->blockCount() + lines); });
    connect(m_textView->slicedPaste(), &SlicedPaste::finished, this, [this] { reserveLineNumbers(0); });
    connect(m_textView, &CodeTextView::findRequested, this, &CodeTextEditor::openFindBar);
    connect(m_handOver, &CodeDocumentHandOver::ready, this,
            [this](QTextDocument* document, qreal widestLine) {
                const std::function<void()> then = std::exchange(m_afterHandOver, {});
                display(document, widestLine);
                if (then)
                    then();
            });
    m_textView->setOnEscape([this] {
        if (!m_findBar->isVisible())
            return false;
        m_findBar->close();
        return true;
    });
}

CodeTextEditor::~CodeTextEditor()
{
    // A lent document stays with its owner, which may go after this editor: it hears nothing more of it.
    if (m_textView->document() != m_ownDocument) {
        m_highlighter->attach(nullptr);
        disconnect(m_textView->document(), nullptr, this, nullptr);
    }
}

// Inputs

QString CodeTextEditor::source() const
{
    // Block by block: toPlainText() would turn no-break spaces into spaces.
    const QTextDocument* document = m_textView->document();
    QString text;
    text.reserve(document->characterCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void CodeTextEditor::setSource(const QString& source)
{
    if (source == this->source())
        return;
    const QTextCursor cursor = m_textView->textCursor();
    const Range before{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    const bool undo = m_textView->document()->isUndoRedoEnabled();
    m_isReplacing = true;
    m_highlighter->replaceText([this, &source] { m_textView->setPlainText(source); });
    m_isReplacing = false;
    m_textView->document()->setUndoRedoEnabled(undo);
    const Range after = clampedRange(before, m_textView->document()->characterCount() - 1);
    QTextCursor restored(m_textView->document());
    restored.setPosition(after.location);
    restored.setPosition(after.location + after.length, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(restored);
    estimateAll();
    colourVisibleBlocks();
}

QString CodeTextEditor::language() const
{
    return m_highlighter->language();
}

void CodeTextEditor::setLanguage(const QString& languageId)
{
    m_highlighter->setLanguage(languageId);
    colourVisibleBlocks();
}

void CodeTextEditor::setResetID(const QString& resetID)
{
    if (resetID == m_lastResetID)
        return;
    m_lastResetID = resetID;
    QTimer::singleShot(0, this, &CodeTextEditor::scrollToTop);
}

void CodeTextEditor::setEditable(bool editable)
{
    m_isEditable = editable;
    updateEditable();
    // Turning undo off drops its history, so only a real change touches it.
    QTextDocument* document = m_textView->document();
    if (document->isUndoRedoEnabled() != editable)
        document->setUndoRedoEnabled(editable);
}

void CodeTextEditor::setResizeActive(bool active)
{
    const bool ended = m_isResizeActive && !active;
    m_isResizeActive = active;
    if (ended) {
        layoutChildren();
        if (m_estimateStale)
            estimateAll();
        updateDocumentFrame();
        m_indicator->refresh();
    }
}

void CodeTextEditor::reserveLineNumbers(int lineCount)
{
    m_reservedLines = std::max(0, lineCount);
    if (m_reservedLines == 0 && currentGutterWidth() != m_gutter->width())
        layoutChildren();
}

void CodeTextEditor::setAcceptsTyping(bool accepts)
{
    m_acceptsTyping = accepts;
    updateEditable();
}

void CodeTextEditor::updateEditable()
{
    m_textView->setEditable(m_isEditable && m_acceptsTyping && !m_handOver->isPending());
}

bool CodeTextEditor::isHandingOver() const
{
    return m_handOver->isPending();
}

void CodeTextEditor::showDocument(QTextDocument* document)
{
    m_afterHandOver = {};
    display(document, std::nullopt);
}

void CodeTextEditor::showDocumentSoon(QTextDocument* document, std::function<void()> then)
{
    // Up to this size a document is made ready in well under a frame.
    constexpr int atOnceBlocks = 2000;
    constexpr int atOnceCharacters = 256 * 1024;
    QTextDocument* shown = document ? document : m_ownDocument;
    if (shown == m_textView->document() ||
        (shown->blockCount() <= atOnceBlocks && shown->characterCount() <= atOnceCharacters)) {
        showDocument(document);
        if (then)
            then();
        return;
    }
    m_afterHandOver = std::move(then);
    if (m_handOver->document() == shown)
        return;
    m_handOver->start(shown);
    updateEditable();
}

void CodeTextEditor::display(QTextDocument* document, std::optional<qreal> widestLine)
{
    if (m_released)
        return;
    const bool wasHandingOver = m_handOver->isPending();
    m_handOver->cancel();
    QTextDocument* shown = document ? document : m_ownDocument;
    QTextDocument* before = m_textView->document();
    if (shown == before) {
        if (wasHandingOver)
            updateEditable();
        return;
    }
    disconnect(before, &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    m_highlighter->attach(nullptr);
    // A document not shown is laid out by no one until it is shown again.
    if (auto* layout = qobject_cast<CodeTextDocumentLayout*>(before->documentLayout()))
        layout->setDeferred(true);
    if (auto* layout = qobject_cast<CodeTextDocumentLayout*>(shown->documentLayout()))
        layout->setDeferred(false);
    m_textView->showDocument(shown);
    connect(shown, &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    m_highlighter->attach(shown);
    // The text view takes each document with its own undo setting; edit mode decides it here.
    if (shown->isUndoRedoEnabled() != m_isEditable)
        shown->setUndoRedoEnabled(m_isEditable);
    updateEditable();
    m_gutter->setLineCount(shown->blockCount());
    if (widestLine && !m_isResizeActive) {
        m_estimateStale = false;
        m_widestLine = *widestLine;
        updateDocumentFrame();
    } else {
        estimateAll();
    }
    layoutChildren();
    // The screen's strings are scanned now, so that its lines are coloured before they are first laid
    // out: colours drop a line's layout, and a screen of long lines laid out twice held the turn.
    const QTextBlock top = m_textView->topBlock();
    m_highlighter->scanThrough(screenBottom(top, screenLines()), screenScanCharacters);
    colourVisibleBlocks();
}

int CodeTextEditor::screenLines() const
{
    const qreal lineHeight = std::max<qreal>(1, QFontMetricsF(m_textView->font()).height());
    return std::max(50, int(m_textView->viewport()->height() / lineHeight) + 2);
}

QTextBlock CodeTextEditor::screenBottom(const QTextBlock& top, int lines)
{
    QTextBlock bottom = top;
    for (int k = 1; k < lines && bottom.next().isValid(); ++k)
        bottom = bottom.next();
    return bottom;
}

// A replaced or appended text is coloured where it is shown, as it is shown.
void CodeTextEditor::colourVisibleBlocks()
{
    const QTextBlock top = m_textView->topBlock();
    const int lines = screenLines();
    if (!m_highlighter->isColoured(top, screenBottom(top, lines)))
        m_highlighter->colourBlocks(top, lines);
}

void CodeTextEditor::repaintColoured(const QTextBlock& first, const QTextBlock& last)
{
    const QTextBlock top = m_textView->topBlock();
    if (last.blockNumber() < top.blockNumber() || first.blockNumber() >= top.blockNumber() + screenLines())
        return;
    // Only the rows of the coloured lines: every line painted is shaped whole, and a keystroke that
    // repainted the whole screen of a minified file (lines of 8,000 characters) took a second.
    QWidget* viewport = m_textView->viewport();
    const CodeTextDocumentLayout::Estimating estimating(m_textView->document()->documentLayout());
    const QTextBlock from = first.blockNumber() < top.blockNumber() ? top : first;
    const QRectF fromRect = m_textView->blockRectInViewport(from);
    qreal bottom = fromRect.bottom();
    const QAbstractTextDocumentLayout* layout = m_textView->document()->documentLayout();
    for (QTextBlock block = from; block != last && bottom < viewport->height() && block.next().isValid();) {
        block = block.next();
        if (block.isVisible())
            bottom += layout->blockBoundingRect(block).height();
    }
    const int rowTop = std::max(0, int(std::floor(fromRect.top())));
    const int rowBottom = std::min(viewport->height(), int(std::ceil(bottom)));
    if (rowBottom > rowTop)
        viewport->update(QRect(0, rowTop, viewport->width(), rowBottom - rowTop));
}

bool CodeTextEditor::isScreenColoured() const
{
    const QTextBlock top = m_textView->topBlock();
    return m_highlighter->isColoured(top, screenBottom(top, screenLines()));
}

void CodeTextEditor::scrollToTop()
{
    m_textView->verticalScrollBar()->setValue(0);
    m_textView->horizontalScrollBar()->setValue(0);
    m_gutter->update();
    m_indicator->refresh();
}

void CodeTextEditor::openFindBar()
{
    layoutChildren();
    m_findBar->open();
}

// Size estimate

int CodeTextEditor::lineCountOf(const QString& source)
{
    return int(TextFileIO::lineCountOf(source));
}

QSizeF CodeTextEditor::estimateTextAreaSize(const QString& source, const QSizeF& contentSize,
                                            const std::function<qreal(QStringView)>& measure)
{
    qreal widest = 0;
    int lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = source.indexOf(QLatin1Char('\n'), start);
        const QStringView line = QStringView(source).mid(start, (end < 0 ? source.size() : end) - start);
        ++lines;
        if (line.contains(QLatin1Char('\t'))) {
            QString expanded = line.toString();
            expanded.replace(QLatin1Char('\t'), QStringLiteral("    "));
            widest = std::max(widest, measure(expanded));
        } else {
            widest = std::max(widest, measure(line));
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    const qreal height = lines * lineHeight + 2 * topInset + 48;
    const qreal width = widest + sideInset + 44;
    return QSizeF(std::max(width, contentSize.width()), std::max(height, contentSize.height()));
}

CodeTextEditor::Range CodeTextEditor::clampedRange(Range range, int newLength)
{
    const int location = std::clamp(range.location, 0, std::max(0, newLength));
    const int length = std::clamp(range.length, 0, std::max(0, newLength - location));
    return Range{location, length};
}

qreal CodeTextEditor::measureLine(QStringView line) const
{
    // Most code is printable ASCII, every character of which is a space wide in the monospaced font.
    bool plain = true;
    qsizetype columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t')) {
            columns += 4;
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            ++columns;
        } else {
            plain = false;
            break;
        }
    }
    if (plain)
        return columns * m_spaceAdvance;
    QString expanded = line.toString();
    expanded.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return QFontMetricsF(m_textView->font()).horizontalAdvance(expanded);
}

QSizeF CodeTextEditor::estimatedTextAreaSize() const
{
    const int lines = m_textView->document()->blockCount();
    return QSizeF(m_widestLine + sideInset + 44, lines * lineHeight + 2 * topInset + 48);
}

void CodeTextEditor::estimateAll()
{
    if (m_isResizeActive) {
        m_estimateStale = true;
        return;
    }
    m_estimateStale = false;
    m_widestLine = 0;
    for (QTextBlock block = m_textView->document()->begin(); block.isValid(); block = block.next())
        m_widestLine = std::max(m_widestLine, measureLine(block.text()));
    updateDocumentFrame();
}

void CodeTextEditor::appendText(QTextCursor& end, QStringView text)
{
    measureAppendedText(text);
    m_highlighter->appendText([&end, text] { PlainTextFeeder::insert(end, text); });
    colourVisibleBlocks();
}

void CodeTextEditor::releaseDocumentInBackground(QTextDocument* alsoLetGo)
{
    m_released = true;
    m_handOver->cancel();
    m_afterHandOver = {};
    QTextDocument* old = m_textView->document();
    m_highlighter->attach(nullptr);
    const auto letGo = [this](QTextDocument* document) {
        // Nothing of this side may hear from the document again, from any thread; nor may the text view
        // delete it when it takes the new one, nor when it goes.
        document->disconnect();
        document->documentLayout()->disconnect();
        document->blockSignals(true);
        document->documentLayout()->blockSignals(true);
        document->setParent(nullptr);
        // The text view may still hold cursors into the old document (a double-click's selection, say):
        // they go with the view, and the document after them.
        connect(m_textView, &QObject::destroyed, document, [document] {
            // An object of no thread may be taken over by whichever thread runs the task.
            document->moveToThread(nullptr);
            QThreadPool::globalInstance()->start([document] {
                document->moveToThread(QThread::currentThread());
                delete document;
            });
        });
    };
    letGo(old);
    m_textView->letGoOfKeptGlyphs();
    m_textView->setDocument(nullptr);
    // The editor's own document, not shown now, may hold a long text too (a JSON file's laid-out form):
    // it is neither shown again (which would lay out each of its lines) nor deleted on this thread.
    if (m_ownDocument != old)
        letGo(m_ownDocument);
    if (alsoLetGo && alsoLetGo != old && alsoLetGo != m_ownDocument)
        letGo(alsoLetGo);
}

void CodeTextEditor::measureAppendedText(QStringView text)
{
    m_appendMeasured = true;
    if (m_isResizeActive)
        return;
    // The lines as the document splits them: at "\r\n", "\n", "\r" and the paragraph separator. The
    // first one continues the document's last line.
    qsizetype start = 0;
    bool first = true;
    const auto measure = [&](qsizetype end) {
        const QStringView line = text.sliced(start, end - start);
        if (first) {
            QString joined = m_textView->document()->lastBlock().text();
            joined += line;
            m_widestLine = std::max(m_widestLine, measureLine(joined));
            first = false;
        } else {
            m_widestLine = std::max(m_widestLine, measureLine(line));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator && c != 0xFDD0 && c != 0xFDD1)
            continue;
        measure(i);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    measure(text.size());
}

void CodeTextEditor::documentChanged(int from, int, int charsAdded)
{
    const bool appendMeasured = std::exchange(m_appendMeasured, false);
    m_gutter->setLineCount(m_textView->document()->blockCount());
    if (currentGutterWidth() != m_gutter->width())
        layoutChildren();
    if (m_isReplacing)
        return;
    if (m_textView->document()->isEmpty())
        m_widestLine = 0;
    if (m_isResizeActive) {
        m_estimateStale = true;
        return;
    }
    if (appendMeasured) {
        updateDocumentFrame();
        return;
    }
    // Only the changed lines are measured: the estimate may grow on a keystroke, and shrinks back on
    // the next replacement of the whole text.
    QTextDocument* document = m_textView->document();
    const QTextBlock last = document->findBlock(from + charsAdded);
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        m_widestLine = std::max(m_widestLine, measureLine(block.text()));
        if (block == last)
            break;
    }
    updateDocumentFrame();
}

// Layout

void CodeTextEditor::updateDocumentFrame()
{
    if (m_isResizeActive)
        return;
    if (auto* layout = qobject_cast<CodeTextDocumentLayout*>(m_textView->document()->documentLayout()))
        layout->setMinimumWidth(estimatedTextAreaSize().width());
    m_indicator->refresh();
}

int CodeTextEditor::currentGutterWidth() const
{
    return CodeLineNumberGutterView::widthFor(std::max(m_gutter->lineCount(), m_reservedLines));
}

void CodeTextEditor::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int gutter = currentGutterWidth();
    m_gutter->setGeometry(0, 0, gutter, h);
    m_textView->setGeometry(gutter, 0, std::max(0, w - gutter), h);
    m_indicator->setGeometry(
        gutter + thumbInset, std::max(0, h - CodeHorizontalScrollIndicatorView::stripHeight),
        std::max(0, w - gutter - 2 * thumbInset), CodeHorizontalScrollIndicatorView::stripHeight);
    const QSize bar = m_findBar->sizeHint();
    const int barWidth = std::min(bar.width(), std::max(0, w - gutter - 16));
    m_findBar->setGeometry(w - barWidth - 12, 8, barWidth, bar.height());
    m_gutter->update();
    m_indicator->refresh();
}

void CodeTextEditor::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void CodeTextEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_highlighter->setPalette(palette());
        colourVisibleBlocks();
    }
}
