/*
 * Draws a 24-high capsule tinted with the status colour at low opacity, a 7-pixel dot in the full
 * colour, and the title beside it. setStatus swaps both title and colour and asks the layout to
 * measure again, because the pill's width follows the title.
 */
#include "settings/SettingsStatusPill.h"

#include "theme/UiFont.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 24;
constexpr int kPadding = 9;
constexpr int kDot = 7;
constexpr int kSpacing = 6;
} // namespace

SettingsStatusPill::SettingsStatusPill(const QString& title, const AppColor& color, QWidget* parent)
    : QWidget(parent), m_title(title), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void SettingsStatusPill::setStatus(const QString& title, const AppColor& color)
{
    m_title = title;
    m_color = color;
    setAccessibleName(title);
    // The size hint depends on the title's width, so the layout has to recompute it before the
    // repaint.
    updateGeometry();
    update();
}

QSize SettingsStatusPill::sizeHint() const
{
    const QFontMetrics fm(UiFont::system(12, QFont::Medium));
    // Width is 9 + 7 + 6 + title advance + 9; a title 40 wide gives 71. The font must match the
    // one paintEvent draws with.
    return QSize(kPadding + kDot + kSpacing + fm.horizontalAdvance(m_title) + kPadding, kHeight);
}

void SettingsStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The capsule is centred vertically when the widget is taller than 24; a radius of half the
    // height gives it round ends.
    const QRectF pill(0, (height() - kHeight) / 2.0, width(), kHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, kHeight / 2.0, kHeight / 2.0);
    p.fillPath(capsule, m_color.resolve(this, 0.14));
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.resolve(this));
    p.drawEllipse(QRectF(kPadding, pill.center().y() - kDot / 2.0, kDot, kDot));
    p.setFont(UiFont::system(12, QFont::Medium));
    p.setPen(AppPalette::foreground().resolve(this));
    p.drawText(QRectF(kPadding + kDot + kSpacing, pill.top(), width(), kHeight),
               Qt::AlignVCenter | Qt::AlignLeft, m_title);
}
