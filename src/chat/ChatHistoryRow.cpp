/*
 * Paints one history row by hand: the title on the left and the relative date on the right share a
 * baseline, and up to two preview lines sit below them. The height depends on the width.
 * heightForWidth() and paintEvent() both lay the preview out through previewLines() at the same
 * inner width, so the measured and painted line counts match. The row is a button that takes no
 * focus. A click reports the stored entry to the select callback, and the context menu's action
 * reports it to the delete callback. Hover events only toggle a fill colour.
 */
#include "chat/ChatHistoryRow.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>

namespace {

// The fonts are made on every call, so measuring and painting always use the same sizes.
QFont titleFont()
{
    return UiFont::system(12, QFont::DemiBold);
}
QFont dateFont()
{
    return UiFont::system(10);
}
QFont previewFont()
{
    return UiFont::system(11);
}

} // namespace

ChatHistoryRow::ChatHistoryRow(std::function<void(const ChatHistoryEntry&)> onSelect,
                               std::function<void(const ChatHistoryEntry&)> onDelete, QWidget* parent)
    : QAbstractButton(parent), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("ChatHistoryRow"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The width expands and the height is fixed, with height-for-width, so the layout asks
    // heightForWidth() once the panel's width is known.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The click reads m_entry when it happens, so a row reused with a new entry reports the new
    // one.
    connect(this, &QAbstractButton::clicked, this, [this, onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect(m_entry);
    });
}

void ChatHistoryRow::setEntry(const ChatHistoryEntry& entry, const QString& relativeDate)
{
    // Only a change in the preview can change the row's height, so only then is the layout told;
    // the title and date always fit in the single first line.
    const bool reshaped = entry.preview != m_entry.preview;
    m_entry = entry;
    m_relativeDate = relativeDate;
    setAccessibleName(entry.title);
    setAccessibleDescription(relativeDate);
    if (reshaped)
        updateGeometry();
    update();
}

bool ChatHistoryRow::showsPreview() const
{
    // A missing preview and an empty one both mean no preview lines.
    return m_entry.preview && !m_entry.preview->isEmpty();
}

QStringList ChatHistoryRow::previewLines(int width) const
{
    if (!showsPreview() || width <= 0)
        return {};
    const QString text = *m_entry.preview;
    QTextLayout layout(text, previewFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // The first line is cut at its wrap point and trimmed. On reaching the second line, all the
    // text from that line's start has its white space collapsed and is elided to the width. For
    // example, a preview that would wrap to four lines shows line one whole, with lines two to
    // four squeezed into line two and cut with an ellipsis.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes everything that is left, cut to fit.
            lines << QFontMetrics(previewFont()).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                             width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int ChatHistoryRow::heightForWidth(int width) const
{
    // Example: with 8 of padding above and below, a 16 px title and two preview lines of spacing
    // 14, the height is 16 + 16 + 3 + 28 = 63; with no preview it is 32.
    int height = 2 * verticalPadding + QFontMetrics(titleFont()).height();
    // The preview is measured at the width inside the side padding, which is the same width
    // paintEvent() passes.
    const int lines = int(previewLines(width - 2 * sidePadding).size());
    if (lines > 0)
        height += lineSpacing + lines * QFontMetrics(previewFont()).lineSpacing();
    return height;
}

QSize ChatHistoryRow::sizeHint() const
{
    // A width below 200 is measured as 200.
    const int width = qMax(this->width(), 200);
    return QSize(width, heightForWidth(width));
}

bool ChatHistoryRow::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        // Only hover enter and leave change the flag, and the event still goes on to the button.
        m_isHovered = event->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(event);
}

void ChatHistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_isHovered)
        painter.fillRect(rect(), AppPalette::accent().resolve(this, hoverOpacity));
    const int innerWidth = width() - 2 * sidePadding;

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics dateMetrics(dateFont());
    // The date is drawn at full width against the right edge. The title gets what remains minus
    // dateGap and is elided. For example, at width 300 the inner width is 272, so a 40 px date
    // leaves the title 220; the title width is 0 when the date leaves no room.
    const int dateWidth = dateMetrics.horizontalAdvance(m_relativeDate);
    const int baseline = verticalPadding + titleMetrics.ascent();
    painter.setFont(dateFont());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this));
    painter.drawText(QPoint(width() - sidePadding - dateWidth, baseline), m_relativeDate);
    painter.setFont(titleFont());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::primary, this));
    const int titleWidth = qMax(0, innerWidth - dateWidth - (m_relativeDate.isEmpty() ? 0 : dateGap));
    painter.drawText(QPoint(sidePadding, baseline),
                     titleMetrics.elidedText(m_entry.title, Qt::ElideRight, titleWidth));

    const QStringList lines = previewLines(innerWidth);
    if (lines.isEmpty())
        return;
    const QFontMetrics previewMetrics(previewFont());
    painter.setFont(previewFont());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
    // The preview lines start below the title plus lineSpacing and step by the preview font's line
    // spacing, matching heightForWidth().
    int top = verticalPadding + titleMetrics.height() + lineSpacing;
    for (const QString& line : lines) {
        painter.drawText(QPoint(sidePadding, top + previewMetrics.ascent()), line);
        top += previewMetrics.lineSpacing();
    }
}

QMenu* ChatHistoryRow::createContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* remove = menu->addAction(tr("Delete chat"));
    remove->setObjectName(QStringLiteral("deleteChat"));
    // The action reports m_entry as it is when the action is triggered.
    connect(remove, &QAction::triggered, this, [this] {
        if (m_onDelete)
            m_onDelete(m_entry);
    });
    return menu;
}

void ChatHistoryRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(this);
    // The menu is parented to the row and deleted on close, so menus from repeated right-clicks do
    // not accumulate under the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
