/*
 * Lays out and paints the model button by hand as an icon box, the short title and a chevron box,
 * separated by spacing and wrapped in padding. sizeHint and paintEvent share the same constants,
 * so the drawn content fits the hinted size. setModel and setOpen act only when the value changes:
 * a new model relayouts and repaints, while a new open state only repaints. Clicks count only
 * inside the rounded shape.
 */
#include "chat/composer/ModelPickerButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Point sizes. IconRegistry::symbolBoxSize turns fontSize into the icon box and chevronSize into
// the chevron box.
constexpr qreal fontSize = 11;
constexpr qreal chevronSize = 8;
constexpr qreal spacing = 5;
constexpr qreal padX = 7;
constexpr qreal padY = 4;

// Shared by hit testing and the highlight fill, so the clickable area is exactly the painted one.
QPainterPath shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, ModelPickerButton::cornerRadius, ModelPickerButton::cornerRadius);
    return path;
}
} // namespace

ModelPickerButton::ModelPickerButton(QWidget* parent) : HoverButton(parent)
{
    setObjectName(QStringLiteral("modelPickerButton"));
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Model"));
    setAccessibleName(QStringLiteral("Model"));
}

QFont ModelPickerButton::labelFont() const
{
    return UiFont::system(fontSize, QFont::Medium);
}

void ModelPickerButton::setModel(const ChatModel& model)
{
    if (m_model == model)
        return;
    m_model = model;
    // The accessible name stays "Model"; the title goes into the description.
    setAccessibleDescription(model.shortTitle);
    // The width depends on the title, so the layout must ask again for the size hint or a longer
    // title would be clipped.
    updateGeometry();
    update();
}

void ModelPickerButton::setOpen(bool open)
{
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    update();
}

QSize ModelPickerButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const qreal icon = IconRegistry::symbolBoxSize(fontSize);
    const qreal chevron = IconRegistry::symbolBoxSize(chevronSize);
    // Left to right: padding, icon, spacing, title, spacing, chevron, padding. For example, with
    // boxes of 13 and 9 and a title 40 wide, the width is 7+13+5+40+5+9+7 = 86.
    const qreal width =
        padX + icon + spacing + metrics.horizontalAdvance(m_model.shortTitle) + spacing + chevron + padX;
    // The taller of the text line and the icon box, plus padY above and below.
    const qreal height = padY + std::max(metrics.height(), icon) + padY;
    // Rounding up keeps a fractional width from being cut short by the conversion to int.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

bool ModelPickerButton::hitButton(const QPoint& pos) const
{
    return shape(QRectF(rect())).contains(pos);
}

void ModelPickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The accent fill appears only while hovered or while the picker is open.
    if (isHighlighted())
        p.fillPath(shape(bounds), AppPalette::accent().resolve(this));
    const QColor color = AppPalette::foreground(isHighlighted() ? AppPalette::ForegroundLevel::primary
                                                                : AppPalette::ForegroundLevel::secondary,
                                                this);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const qreal icon = IconRegistry::symbolBoxSize(fontSize);
    const qreal chevron = IconRegistry::symbolBoxSize(chevronSize);
    qreal x = padX;
    const qreal midY = bounds.height() / 2;
    IconRegistry::paint(p, QRectF(x, midY - icon / 2, icon, icon), m_model.icon, fontSize, QFont::Medium,
                        color);
    x += icon + spacing;
    const qreal textWidth = metrics.horizontalAdvance(m_model.shortTitle);
    p.setFont(font);
    p.setPen(color);
    // The text box is one unit wider than the measured advance, leaving room for its fractional
    // width.
    p.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_model.shortTitle);
    x += textWidth + spacing;
    // The chevron stays tertiary in every state; only the icon and the title switch colour.
    IconRegistry::paint(p, QRectF(x, midY - chevron / 2, chevron, chevron), QStringLiteral("chevron.up"),
                        chevronSize, QFont::DemiBold,
                        AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this));
    // Painted last, so the ring lies over the fill.
    FocusRing::paintIfShown(p, bounds, cornerRadius, this);
}
