/*
 * Lays out the transcript's document as a vertical stack and reports its height. fittingHeight()
 * measures the empty-state line and the indicator at the column width, lets the VirtualColumn
 * place and lay out its items, and sums the stack into a natural height. arrange() then places
 * every child for the present size, bottom-aligning the stack unless it is set to align at the
 * top. Each reported change of the rows' heights bumps m_heightGeneration. While the view is
 * shown, an application-wide event filter treats a plain left click on a row's selectable text
 * like a click on empty space.
 */
#include "transcript/TranscriptContentView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <limits>

TranscriptContentView::TranscriptContentView(VirtualColumn::Client* client, QWidget* parent)
    : QWidget(parent), m_column(new VirtualColumn(this, client, this))
{
    // It draws nothing of its own: growing (a streamed reply's row getting taller) repaints only what it
    // uncovers; rows that move or change repaint themselves.
    setAttribute(Qt::WA_StaticContents);
    m_column->setSpacing(spacing);
    // The callback is optional; while it is unset, row resizes are dropped.
    connect(m_column, &VirtualColumn::rowResized, this, [this] {
        if (onRowResized)
            onRowResized();
    });
}

void TranscriptContentView::setEmptyState(QWidget* widget)
{
    // Passing the widget that is already held returns early; otherwise the delete below would
    // destroy the widget being set.
    if (m_empty == widget)
        return;
    // The previous widget is owned and deleted; passing nullptr only removes it.
    delete m_empty;
    m_empty = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
}

void TranscriptContentView::setIndicator(QWidget* widget)
{
    if (m_indicator == widget)
        return;
    delete m_indicator;
    m_indicator = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
}

void TranscriptContentView::setSpacerHeight(int height)
{
    // Negative heights become 0.
    m_spacer = std::max(0, height);
}

void TranscriptContentView::setAlignTop(bool top)
{
    m_alignTop = top;
}

void TranscriptContentView::setEffectiveWidth(std::optional<int> width)
{
    m_effectiveWidth = width;
}

int TranscriptContentView::columnWidthFor(int width) const
{
    const int framed = m_effectiveWidth.value_or(width);
    // A 1000-pixel width with no effective width gives 1000 - 36 = 964, capped to 896; a 30-pixel
    // width gives -6, raised to 1.
    return std::max(1, std::min(maxColumnWidth, framed - paddingLeft - paddingRight));
}

int TranscriptContentView::measure(QWidget* widget, int width)
{
    // Widgets that report a height for a width are measured at the column width; others fall back
    // to their size hint. A negative result is clamped to 0.
    if (widget->hasHeightForWidth())
        return std::max(0, widget->heightForWidth(width));
    return std::max(0, widget->sizeHint().height());
}

int TranscriptContentView::columnHeight() const
{
    // The trailing spacing after the rows is counted only when there are items, so an empty column
    // adds nothing.
    return m_column->count() > 0 ? m_column->contentHeight() + spacing : 0;
}

int TranscriptContentView::fittingHeight(int width)
{
    const int column = columnWidthFor(width);
    // Recorded so that arrange() and columnWidth() use the width that was measured.
    m_measuredColumnWidth = column;
    m_emptyHeight = m_empty ? measure(m_empty, column) : 0;
    m_indicatorHeight = m_indicator ? measure(m_indicator, column) : 0;
    // Below the empty-state line, where the last arrange() put the rows.
    const int rowsTop = paddingTop + m_placedShift + (m_empty ? m_emptyHeight + spacing : 0);
    // The shift of the previous arrange() is used here, because the shift itself depends on the
    // height this call computes.
    m_column->setPlacement(columnX(), rowsTop, column);
    // Because of the short-circuit, a zero width never lays the column out; a true result from
    // layout() counts as a change of heights.
    if (width > 0 && m_column->layout())
        ++m_heightGeneration;

    // Children: [empty], rows, [indicator], tail (0), spacer, bottom anchor.
    const qint64 total = paddingTop + (m_empty ? m_emptyHeight + spacing : 0) + columnHeight() +
                         (m_indicator ? m_indicatorHeight + spacing : 0) + spacing + m_spacer + spacing +
                         bottomAnchorHeight + paddingBottom;
    // The sum is taken in 64 bits and capped at half of int's range. With no empty line, no rows,
    // no indicator and no spacer it is 12 + 12 + 12 + 1 + 16 = 53.
    return int(std::min<qint64>(total, std::numeric_limits<int>::max() / 2));
}

int TranscriptContentView::columnX() const
{
    const int column = columnWidthFor(width());
    const int framed = m_effectiveWidth.value_or(width());
    const int hstack = column + paddingLeft + paddingRight;
    // At a width of 1200 with no effective width: column 896, stack 932, so x = 0 + 134 + 18 =
    // 152.
    return (width() - framed) / 2 + (framed - hstack) / 2 + paddingLeft;
}

void TranscriptContentView::arrange()
{
    const int fitting = fittingHeight(width());
    const int column = m_measuredColumnWidth;
    const int x = columnX();
    // A view 800 pixels tall holding 53 pixels of content gets a shift of 747, which puts the
    // content at its bottom.
    const int shift = m_alignTop ? 0 : std::max(0, height() - fitting);
    // Kept for the next fittingHeight(), so that it places the rows where this pass puts them.
    m_placedShift = shift;

    int y = paddingTop + shift;
    if (m_empty) {
        m_empty->setGeometry(x, y, column, m_emptyHeight);
        y += m_emptyHeight + spacing;
    }
    // Placed again with the final shift, since fittingHeight() placed the rows with the previous
    // one.
    m_column->setPlacement(x, y, column);
    if (m_column->layout())
        ++m_heightGeneration;
    y += columnHeight();
    if (m_indicator) {
        m_indicator->setGeometry(x, y, column, m_indicatorHeight);
        y += m_indicatorHeight + spacing;
    }
    // The tail lies below the indicator, or directly below the rows when there is no indicator.
    m_tailY = y;
}

bool TranscriptContentView::buildAhead(qint64 budgetNs)
{
    // Nothing changed, so the generation stays as it is and the owner has nothing to re-place.
    if (!m_column->buildAhead(budgetNs))
        return false;
    ++m_heightGeneration;
    return true;
}

std::optional<int> TranscriptContentView::rowTop(QWidget* row) const
{
    const int index = m_column->indexOfRow(row);
    // A widget that is not a row of the column has no top.
    return index < 0 ? std::nullopt : itemTop(index);
}

std::optional<int> TranscriptContentView::itemTop(int position) const
{
    // Out-of-range positions, including any position in an empty column, give none.
    if (position < 0 || position >= m_column->count())
        return std::nullopt;
    return m_column->top(position);
}

std::optional<int> TranscriptContentView::rowHeight(QWidget* row) const
{
    const int index = m_column->indexOfRow(row);
    return index < 0 ? std::nullopt : std::optional<int>(m_column->height(index));
}

void TranscriptContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each resize re-places every child, re-measuring at the new width.
    arrange();
}

void TranscriptContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The filter is installed only while the view is shown, so a hidden transcript does not see
    // the application's events.
    watchTextClicks(true);
}

void TranscriptContentView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    watchTextClicks(false);
}

void TranscriptContentView::watchTextClicks(bool watch)
{
    // Guards against installing the filter twice or removing it when it was never installed.
    if (watch == m_watchingTextClicks)
        return;
    m_watchingTextClicks = watch;
    // A press recorded before the change cannot pair with a later release.
    m_textPressed.clear();
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

namespace {

// The text view a mouse event's receiver belongs to (a text edit's viewport, a selectable label), or
// none.
QWidget* textViewOf(QWidget* receiver)
{
    // A label counts only when the mouse can select its text; a plain label is not a text view
    // here.
    if (auto* label = qobject_cast<QLabel*>(receiver))
        return label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse) ? label : nullptr;
    QWidget* parent = receiver->parentWidget();
    // Text edits receive mouse events on their viewport, so the receiver is the viewport and the
    // edit is its parent.
    if (auto* edit = qobject_cast<QTextEdit*>(parent); edit && edit->viewport() == receiver)
        return edit;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(parent); edit && edit->viewport() == receiver)
        return edit;
    return nullptr;
}

bool hasSelection(QWidget* text)
{
    if (auto* edit = qobject_cast<QTextEdit*>(text))
        return edit->textCursor().hasSelection();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(text))
        return edit->textCursor().hasSelection();
    if (auto* label = qobject_cast<QLabel*>(text))
        return label->hasSelectedText();
    return false;
}

} // namespace

bool TranscriptContentView::isTextClick(QWidget* receiver, const QMouseEvent* release) const
{
    // The release must land on the widget that took the press. Shift extends a selection, which
    // makes the click the text's.
    if (receiver != m_textPressed || release->modifiers().testFlag(Qt::ShiftModifier))
        return false;
    // Movement of the drag distance or more makes the gesture a drag that selects text.
    if ((release->globalPosition() - m_textPressAt).manhattanLength() >= QApplication::startDragDistance())
        return false;
    QWidget* text = textViewOf(receiver);
    if (!text)
        return false;
    // A link under the pointer is the text's own to open.
    if (auto* edit = qobject_cast<QTextEdit*>(text);
        edit && !edit->anchorAt(release->position().toPoint()).isEmpty())
        return false;
    return true;
}

bool TranscriptContentView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Only left-button events on this view's descendants are considered; all others pass through
    // untouched.
    if (!receiver || mouse->button() != Qt::LeftButton || !isAncestorOf(receiver))
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
        const bool onText = textViewOf(receiver) != nullptr;
        // A press anywhere other than text clears the record, so no later release can match it.
        m_textPressed = onText ? receiver : nullptr;
        m_textPressAt = mouse->globalPosition();
    } else if (type == QEvent::MouseButtonDblClick) {
        // A double click selects words and so is the text's; it cancels the pending click.
        m_textPressed.clear();
    } else if (isTextClick(receiver, mouse)) {
        m_textPressed.clear();
        // After the text has taken its release: a click that left a selection (a triple click's
        // last, say) selected something and is the text's.
        const QPointer<QWidget> text = textViewOf(receiver);
        // Queued because the filter sees the release before the text does; the check runs after
        // the text has handled it. The QPointer becomes null if the text is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (text && !hasSelection(text) && onEmptySpaceClicked)
                    onEmptySpaceClicked();
            },
            Qt::QueuedConnection);
    }
    // The filter never consumes an event: each one goes on to its receiver.
    return QWidget::eventFilter(watched, event);
}

void TranscriptContentView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases that reach the view itself land on no child, so they count as clicks on empty
    // space.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onEmptySpaceClicked)
        onEmptySpaceClicked();
    QWidget::mouseReleaseEvent(event);
}
