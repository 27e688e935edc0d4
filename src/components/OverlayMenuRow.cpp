/*
 * One overlay menu row with a fixed height. It draws, in order, an optional rounded fill, a
 * leading symbol, a trailing checkmark or accessory, the title elided in the middle, and the focus
 * ring on interactive rows. Hover comes from enter and leave events. Only interactive rows react
 * to keys: they click on Space or Return and move focus among their interactive siblings by their
 * on-screen order. A left press and release that both land inside the rounded fill emit `clicked`.
 */
#include "components/OverlayMenuRow.h"

#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal spacing = 8;
constexpr qreal symbolFrame = 14;
constexpr qreal minSpacer = 12;

QFont titleFont()
{
    return UiFont::system(13, QFont::Medium);
}
QFont accessoryFont()
{
    return UiFont::system(11, QFont::Normal);
}
} // namespace

OverlayMenuRow::OverlayMenuRow(const QString& title, const QString& systemImage,
                               const std::optional<QString>& accessory, bool isSelected, bool isMuted,
                               bool isInteractive, QWidget* parent)
    : QWidget(parent), m_title(title), m_systemImage(systemImage), m_accessory(accessory),
      m_isSelected(isSelected), m_isMuted(isMuted), m_isInteractive(isInteractive)
{
    // Keeps the row at `rowHeight` whatever the font or content.
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab focus only, so a mouse click does not move focus to the row.
    setFocusPolicy(isInteractive ? Qt::TabFocus : Qt::NoFocus);
    // Needed for Qt to deliver the HoverEnter and HoverLeave events that `event` turns into the
    // hover state.
    setAttribute(Qt::WA_Hover);
}

void OverlayMenuRow::setTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

void OverlayMenuRow::setAccessory(const std::optional<QString>& accessory)
{
    m_accessory = accessory;
    updateGeometry();
    update();
}

void OverlayMenuRow::setSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

std::optional<AppPalette::Role> OverlayMenuRow::fillRole(bool isInteractive, bool isHovered, bool isSelected)
{
    // Hover is checked first, so a hovered selected row shows the accent. A hovered
    // non-interactive row keeps its selection fill or none.
    if (isInteractive && isHovered)
        return AppPalette::Role::accent;
    if (isSelected)
        return AppPalette::Role::selection;
    return std::nullopt;
}

QColor OverlayMenuRow::accessoryColor(const QWidget* widget)
{
    return AppPalette::stateText().resolve(widget);
}

qreal OverlayMenuRow::trailingWidth() const
{
    if (showsCheckmark())
        return IconRegistry::symbolBoxSize(11);
    if (showsAccessory())
        return QFontMetricsF(accessoryFont()).horizontalAdvance(*m_accessory);
    return 0;
}

QString OverlayMenuRow::displayedTitle() const
{
    const qreal trailing = trailingWidth();
    // For example, a 240-point row leaves 240 − 12 − 20 − 14 − 8 − 8 − 12 = 166 points for the
    // title. A 40-point accessory takes a further 8 + 40, leaving 118.
    const qreal room = width() - 2 * outerPadding - 2 * innerPadding - symbolFrame - spacing - spacing -
                       minSpacer - (trailing > 0 ? spacing + trailing : 0);
    return QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideMiddle, qMax<qreal>(0, room));
}

QSize OverlayMenuRow::sizeHint() const
{
    const qreal trailing = trailingWidth();
    // Uses the same terms as `displayedTitle`, so at its hint width the title is not elided.
    const qreal width = 2 * outerPadding + 2 * innerPadding + symbolFrame + spacing +
                        QFontMetricsF(titleFont()).horizontalAdvance(m_title) + spacing + minSpacer +
                        (trailing > 0 ? spacing + trailing : 0);
    return QSize(int(std::ceil(width)), rowHeight);
}

QSize OverlayMenuRow::minimumSizeHint() const
{
    // Room for the paddings and the symbol only, so the title may shrink to nothing.
    return QSize(int(2 * outerPadding + 2 * innerPadding + symbolFrame), rowHeight);
}

QRectF OverlayMenuRow::fillRect() const
{
    return QRectF(rect()).adjusted(outerPadding, 0, -outerPadding, 0);
}

void OverlayMenuRow::setHovered(bool hovered)
{
    // Skips the repaint when both an Enter and a HoverEnter arrive for one entry.
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    update();
}

bool OverlayMenuRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        setHovered(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void OverlayMenuRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF fill = fillRect();
    // Only hover or selection gets a fill; otherwise the panel shows through.
    if (const auto role = fillRole(m_isInteractive, m_isHovered, m_isSelected)) {
        QPainterPath path;
        path.addRoundedRect(fill, cornerRadius, cornerRadius);
        p.fillPath(path, AppPalette::color(*role).resolve(this));
    }

    const QRectF content = fill.adjusted(innerPadding, 0, -innerPadding, 0);
    const QColor secondary = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);
    const QColor muted = AppPalette::mutedForeground().resolve(this);

    const QRectF symbolRect(content.left(), content.top(), symbolFrame, content.height());
    IconRegistry::paint(p, symbolRect, m_systemImage, 12, QFont::Medium, m_isMuted ? muted : secondary);

    const qreal trailing = trailingWidth();
    if (showsCheckmark()) {
        // Right-aligned in the content area, at the width `trailingWidth` reserved.
        const QRectF r(content.right() - trailing, content.top(), trailing, content.height());
        IconRegistry::paint(p, r, QStringLiteral("checkmark"), 11, QFont::DemiBold, secondary);
    } else if (showsAccessory()) {
        p.setFont(accessoryFont());
        p.setPen(accessoryColor(this));
        p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, *m_accessory);
    }

    // The title rectangle reaches the right edge, but `displayedTitle` is already short enough to
    // end before the trailing item.
    const QRectF titleRect = content.adjusted(symbolFrame + spacing, 0, 0, 0);
    p.setFont(titleFont());
    p.setPen(m_isMuted ? muted : AppPalette::foreground().resolve(this));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, displayedTitle());
    if (m_isInteractive)
        FocusRing::paintIfShown(p, fill, cornerRadius, this);
}

void OverlayMenuRow::keyPressEvent(QKeyEvent* event)
{
    // Keys on a non-interactive row go to the base class, which passes them on to the parent.
    if (!m_isInteractive) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT clicked();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: {
        event->accept();
        // Gathers only direct children of the same parent that are interactive, visible and
        // enabled, sorted by vertical position, so movement follows screen order rather than
        // creation order.
        QList<OverlayMenuRow*> rows;
        if (parentWidget()) {
            for (OverlayMenuRow* row :
                 parentWidget()->findChildren<OverlayMenuRow*>(Qt::FindDirectChildrenOnly)) {
                if (row->isInteractive() && row->isVisible() && row->isEnabled())
                    rows << row;
            }
        }
        std::sort(rows.begin(), rows.end(),
                  [](OverlayMenuRow* a, OverlayMenuRow* b) { return a->y() < b->y(); });
        // At the first row, Up gives −1, and at the last row, Down gives the list size. The check
        // below drops both, so focus stays put.
        qsizetype at = rows.indexOf(this) + (event->key() == Qt::Key_Up ? -1 : 1);
        if (event->key() == Qt::Key_Home)
            at = 0;
        else if (event->key() == Qt::Key_End)
            at = rows.size() - 1;
        // With no eligible rows, End gives −1 and nothing moves.
        if (at >= 0 && at < rows.size())
            rows.at(at)->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void OverlayMenuRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QPainterPath path;
        path.addRoundedRect(fillRect(), cornerRadius, cornerRadius);
        // A press in the outer padding or a rounded corner is not accepted, so it goes on to the
        // parent.
        m_pressed = path.contains(event->position());
        event->setAccepted(m_pressed);
        return;
    }
    QWidget::mousePressEvent(event);
}

void OverlayMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a press that started inside the fill and a release that also ends inside it;
    // moving off before release cancels it.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        QPainterPath path;
        path.addRoundedRect(fillRect(), cornerRadius, cornerRadius);
        if (path.contains(event->position()))
            Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
