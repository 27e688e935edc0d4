/*
 * Paints one state's badge: a capsule in badgeFill, then the badge symbol drawn by IconRegistry,
 * then the label, both in the state's tint. sizeHint and paintEvent share the inset, box and
 * spacing constants, so the hint fits what is painted.
 */
#include "transcript/tools/ToolStatusBadge.h"

#include "theme/IconRegistry.h"
#include "theme/UiFont.h"
#include "transcript/tools/ToolStateStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal symbolSize = 9;
constexpr int spacing = 4;
constexpr int insetX = 6;
constexpr int insetY = 3;

QFont labelFont()
{
    return UiFont::system(10, QFont::Medium);
}

} // namespace

ToolStatusBadge::ToolStatusBadge(ToolInvocation::State state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Set here because setState returns early for the state already held.
    setAccessibleName(ToolStateStyle::displayLabel(state));
}

void ToolStatusBadge::setState(ToolInvocation::State state)
{
    if (m_state == state)
        return;
    m_state = state;
    setAccessibleName(ToolStateStyle::displayLabel(state));
    // The label's width changes with the state, so parent layouts must ask for the size again.
    updateGeometry();
    update();
}

QSize ToolStatusBadge::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int box = IconRegistry::symbolBoxSize(symbolSize);
    // The width is 12 of insets, plus the symbol box, plus 4, plus the label's advance. The height
    // is 6 plus the larger of the box and the font height.
    return QSize(insetX * 2 + box + spacing + fm.horizontalAdvance(ToolStateStyle::displayLabel(m_state)),
                 insetY * 2 + std::max(box, fm.height()));
}

void ToolStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    // A radius of half the height rounds both ends into a pill.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, ToolStateStyle::badgeFill(m_state, this));

    const QColor tint = ToolStateStyle::tint(m_state, this);
    const int box = IconRegistry::symbolBoxSize(symbolSize);
    // The symbol's box sits at the left inset, centred vertically.
    IconRegistry::paint(p, QRectF(insetX, (height() - box) / 2.0, box, box),
                        ToolStateStyle::badgeSymbol(m_state), symbolSize, QFont::DemiBold, tint);
    p.setFont(labelFont());
    p.setPen(tint);
    // The label starts after the box and spacing and is centred vertically.
    p.drawText(QRectF(insetX + box + spacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               ToolStateStyle::displayLabel(m_state));
}
