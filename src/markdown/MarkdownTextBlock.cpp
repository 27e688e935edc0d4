#include "markdown/MarkdownTextBlock.h"

#include "components/ScrollKeys.h"
#include "markdown/MarkdownTextFormats.h"
#include "theme/AppPalette.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QWheelEvent>

#include <cmath>

MarkdownTextBlock::MarkdownTextBlock(std::shared_ptr<QTextDocument> document, Sizing sizing, QWidget* parent,
                                     int initialWidth)
    : QTextBrowser(parent), m_document(std::move(document)), m_sizing(sizing)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setLineWrapMode(sizing == Sizing::ideal ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    if (sizing == Sizing::heightForWidth && initialWidth > 0) {
        // The text is laid out for the viewport's width as soon as it is set. Until then the document
        // has no page to lay out on: taken by the text edit, it would first be laid out at the width it
        // had (unwrapped), then again at the viewport's.
        resize(initialWidth, height());
        viewport()->resize(initialWidth, viewport()->height());
        m_document->setPageSize(QSizeF(0, 0));
    }
    setDocument(m_document.get());
    connect(m_document.get(), &QTextDocument::contentsChanged, this, [this] { m_heights.clear(); });
    setSizePolicy(sizing == Sizing::ideal ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed)
                                          : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    if (sizing == Sizing::ideal)
        setFixedSize(idealSize());
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (m_onLink)
            m_onLink(url);
    });
}

QVariant MarkdownTextBlock::loadResource(int, const QUrl&)
{
    return QVariant(); // images and every other resource stay unloaded
}

QSize MarkdownTextBlock::idealSize() const
{
    m_document->setTextWidth(-1);
    const QSizeF size = m_document->size();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

int MarkdownTextBlock::heightForWidth(int width) const
{
    if (m_sizing == Sizing::ideal)
        return idealSize().height();
    for (const MeasuredHeight& measured : m_heights)
        if (measured.width == width)
            return measured.height;
    // Setting the width lays the whole document out again, even when it is the same width.
    if (m_document->textWidth() != width)
        m_document->setTextWidth(width);
    const int height = int(std::ceil(m_document->size().height()));
    if (m_heights.size() == kMeasuredWidths)
        m_heights.erase(m_heights.begin());
    m_heights.push_back({width, height});
    return height;
}

QSize MarkdownTextBlock::sizeHint() const
{
    if (m_sizing == Sizing::ideal)
        return idealSize();
    // A layout asks every item for its size hint before it asks for the height at the width it gives:
    // the hint is the height at the width last asked for. Measured at the block's present width, a
    // block not yet placed would wrap its text to a made-up width first (a long text at a cost).
    if (m_heights.empty())
        return QSize(width() > 0 ? width() : 400, 0);
    return QSize(m_heights.back().width, m_heights.back().height);
}

QSize MarkdownTextBlock::minimumSizeHint() const
{
    if (m_sizing == Sizing::ideal)
        return idealSize();
    return QSize(0, 0);
}

void MarkdownTextBlock::documentGrew()
{
    m_heights.clear();
    if (m_sizing == Sizing::ideal)
        setFixedSize(idealSize());
    else
        updateGeometry();
}

void MarkdownTextBlock::resizeEvent(QResizeEvent* event)
{
    // Text already wrapped to the new width (measured at it before the block got it) is not laid out
    // again: the text edit would wrap it anew all the same, a long text at a cost.
    if (m_sizing == Sizing::heightForWidth && m_document->textWidth() == viewport()->width())
        QAbstractScrollArea::resizeEvent(event);
    else
        QTextBrowser::resizeEvent(event);
    if (m_sizing == Sizing::heightForWidth) {
        if (heightForWidth(width()) != height())
            updateGeometry();
    }
    verticalScrollBar()->setValue(0);
}

void MarkdownTextBlock::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // the page scrolls, never this block
}

void MarkdownTextBlock::keyPressEvent(QKeyEvent* event)
{
    // Moving without selecting scrolls the page, as in any document; with Shift the keys still extend
    // the selection inside this block, and copying stays here.
    if (!(event->modifiers() & ~Qt::KeypadModifier) && ScrollKeys::movesVertically(event->key())) {
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void MarkdownTextBlock::paintEvent(QPaintEvent* event)
{
    // Measured at another width since it was last wrapped to its own, the text is wrapped again to the
    // width it is drawn at.
    const int shown = viewport()->width();
    if (m_sizing == Sizing::heightForWidth && shown > 0 && m_document->textWidth() != shown)
        m_document->setTextWidth(shown);
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    const QRect clip = event->rect();
    // Only the blocks in the repainted band are looked at.
    const int firstPos = layout->hitTest(QPointF(0, clip.top()), Qt::FuzzyHit);
    const QTextBlock first = m_document->findBlock(qMax(0, firstPos));
    // A block's lines keep their shaped glyphs once drawn: a transcript repaints the same lines
    // on every streamed delta, and a block's layout otherwise shapes its text again for each drawing.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (layout->blockBoundingRect(block).top() > clip.bottom())
            break;
        if (QTextLayout* lines = block.layout())
            lines->setCacheEnabled(true);
    }
    QTextBrowser::paintEvent(event);
    QPainter p(viewport());
    const QColor border = AppPalette::border().resolve(this);
    const qreal indentWidth = m_document->indentWidth();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QRectF r = layout->blockBoundingRect(block);
        if (r.top() > clip.bottom())
            break;
        const QTextBlockFormat format = block.blockFormat();
        const int depth = format.intProperty(MarkdownTextFormats::QuoteDepth);
        if (depth > 0) {
            QTextList* list = block.textList();
            const int indent = list ? list->format().indent() : format.indent();
            const qreal step = (format.leftMargin()) / depth;
            // A bar runs on through the gap below when the next block is in the same quote.
            const QTextBlock next = block.next();
            const int nextDepth =
                next.isValid() ? next.blockFormat().intProperty(MarkdownTextFormats::QuoteDepth) : 0;
            for (int k = 0; k < depth; ++k) {
                const qreal below =
                    nextDepth > k ? format.bottomMargin() + next.blockFormat().topMargin() : 0;
                const QRectF bar(indent * indentWidth + k * step, r.top(), 3, r.height() + below);
                p.setPen(Qt::NoPen);
                p.setBrush(border);
                p.drawRoundedRect(bar, 1.5, 1.5);
            }
        }
        if (format.boolProperty(MarkdownTextFormats::Rule)) {
            p.fillRect(QRectF(format.indent() * indentWidth + format.leftMargin(), r.center().y(),
                              viewport()->width(), 1),
                       border);
        }
        if (format.boolProperty(MarkdownTextFormats::HeadingRule)) {
            p.fillRect(QRectF(0, r.bottom() + 4, viewport()->width(), 1), border);
        }
    }
}
