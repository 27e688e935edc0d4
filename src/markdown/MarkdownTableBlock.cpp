/*
 * Shows a table piece as a rounded card. The block's top and bottom contents margins carry the
 * piece's margins, and inside them sits one pixel of card padding. Within the padding is a
 * sideways-scrolling view of a fixed-size widget, which holds the table's unwrapped text block at
 * its ideal size. The height follows the width, because an overflowing table adds the indicator's
 * strip. `place` repositions the scroll view whenever the size or the contents margins change, and
 * `paintEvent` draws the card inside those margins.
 */
#include "markdown/MarkdownTableBlock.h"

#include "components/WheelForwardingHorizontalScrollView.h"
#include "markdown/MarkdownTextBlock.h"
#include "theme/AppPalette.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal cornerRadius = 7;
constexpr int cardPadding = 1;  // around the card
constexpr int tablePadding = 1; // between the card's edge and the table
} // namespace

MarkdownTableBlock::MarkdownTableBlock(std::shared_ptr<QTextDocument> table, const MarkdownTheme& theme,
                                       QWidget* parent)
    : QWidget(parent), m_theme(theme)
{
    // The height is fixed for a given width but depends on it, because overflow adds
    // indicatorRoom.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // These are the margins that `collapseTop` later narrows; the change comes back through
    // `changeEvent`.
    setContentsMargins(0, int(theme.table.marginTop), 0, int(theme.table.marginBottom));
    auto* content = new QWidget;
    m_padding = new QVBoxLayout(content);
    m_padding->setContentsMargins(0, tablePadding, 0, tablePadding);
    // With SetFixedSize the content widget takes the layout's size: the table's ideal size plus
    // tablePadding above and below.
    m_padding->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new MarkdownTextBlock(std::move(table), MarkdownTextBlock::Sizing::ideal, content);
    m_padding->addWidget(m_view);
    m_scroll = new WheelForwardingHorizontalScrollView(content, true, true, true, this);
}

bool MarkdownTableBlock::overflows(int width) const
{
    // The view is fixed at its ideal size, so this compares the table's natural width with the
    // block's.
    return m_view->width() > width;
}

int MarkdownTableBlock::scrollHeight(int width) const
{
    // A 100 px table that overflows gives 1 + 100 + 1 + 16 = 118.
    return tablePadding + m_view->height() + tablePadding + (overflows(width) ? indicatorRoom : 0);
}

int MarkdownTableBlock::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // With margins 8 and 12 and that table, the height is 8 + 1 + 118 + 1 + 12 = 140.
    return margins.top() + cardPadding + scrollHeight(width) + cardPadding + margins.bottom();
}

QSize MarkdownTableBlock::sizeHint() const
{
    // Before it has a width, the block prefers the table's own width.
    const int w = width() > 0 ? width() : m_view->width();
    return QSize(w, heightForWidth(w));
}

QSize MarkdownTableBlock::minimumSizeHint() const
{
    // A minimum width of 0 lets the column narrow the block; the table then scrolls instead.
    return QSize(0, heightForWidth(width()));
}

void MarkdownTableBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void MarkdownTableBlock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A collapsed top margin arrives here, and the scroll view must move by as much.
    if (event->type() == QEvent::ContentsRectChange)
        place();
}

void MarkdownTableBlock::place()
{
    if (!m_scroll) // the margins are set while the block is being built
        return;
    // Placed by hand: the room for the indicator must be there before the scroll view is sized.
    m_padding->setContentsMargins(0, tablePadding, 0,
                                  tablePadding + (overflows(width()) ? indicatorRoom : 0));
    // Activating now resizes the content widget before the scroll view is given its geometry.
    m_padding->activate();
    m_scroll->setGeometry(0, contentsMargins().top() + cardPadding, width(), scrollHeight(width()));
}

void MarkdownTableBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets centre the rule's pen on whole pixels, and the card padding keeps the
    // card clear of the margins.
    const QRectF r = QRectF(contentsRect()).adjusted(0.5, cardPadding + 0.5, -0.5, -cardPadding - 0.5);
    p.setPen(QPen(AppPalette::border().resolve(this, m_theme.tableRuleOpacity), m_theme.tableRuleWidth));
    p.setBrush(AppPalette::card().resolve(this, m_theme.tableBackgroundOpacity));
    p.drawRoundedRect(r, cornerRadius, cornerRadius);
}
