/*
 * Draws, sizes and hit-tests the sidebar's Settings button from the window's popover flag, and
 * repaints whenever that flag changes. The size hints and the painting use the same padding, icon
 * frame, spacing and title font, so the measured width matches what is drawn. The corner radius
 * shapes the open-state fill, the click area and the focus ring alike. Keys go to ButtonKeys
 * first, and only those it does not take reach QAbstractButton.
 */
#include "sidebar/SidebarSettingsButton.h"

#include "components/ButtonKeys.h"
#include "components/ViewFlag.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
QFont titleFont()
{
    return UiFont::system(13, QFont::Medium);
}
} // namespace

SidebarSettingsButton::SidebarSettingsButton(const ViewFlag& isPopoverOpen, QWidget* parent)
    : QAbstractButton(parent), m_isPopoverOpen(isPopoverOpen)
{
    setText(QStringLiteral("Settings"));
    setToolTip(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(buttonHeight);
    // The button keeps only a reference to the flag, so the flag must outlive it. Each change
    // repaints, because the fill and the colours are read from the flag at paint time.
    connect(&isPopoverOpen, &ViewFlag::valueChanged, this, [this] { update(); });
}

bool SidebarSettingsButton::isPopoverOpen() const
{
    return m_isPopoverOpen.value();
}

QSize SidebarSettingsButton::sizeHint() const
{
    // Worked example: a title advance of 50.3 gives 16 + 16 + 8 + 50.3 = 90.3, which is rounded up
    // to 91.
    const qreal width =
        2 * horizontalPadding + iconFrame + spacing + QFontMetricsF(titleFont()).horizontalAdvance(text());
    return QSize(int(std::ceil(width)), buttonHeight);
}

QSize SidebarSettingsButton::minimumSizeHint() const
{
    // 2 * 8 + 16 = 32 leaves room for the gear alone. Below the preferred width, the title rect
    // shrinks and the text is cut.
    return QSize(2 * horizontalPadding + iconFrame, buttonHeight);
}

bool SidebarSettingsButton::hitButton(const QPoint& pos) const
{
    QPainterPath path;
    // Only points inside the rounded shape press the button, so a click in a cut-off corner does
    // nothing.
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return path.contains(pos);
}

void SidebarSettingsButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool open = isPopoverOpen();
    if (open) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.fillPath(path, AppPalette::selection().resolve(this));
    }
    const QColor color =
        open ? AppPalette::foreground().resolve(this) : AppPalette::mutedForeground().resolve(this);
    const QRectF icon(horizontalPadding, 0, iconFrame, height());
    IconRegistry::paint(p, icon, QStringLiteral("gearshape"), 12, QFont::Medium, color);
    // The title starts at 8 + 16 + 8 = 32. Its width is clamped at 0, so a button narrower than 40
    // draws no text rather than a rect of negative width.
    const QRectF title(icon.right() + spacing, 0,
                       qMax<qreal>(0, width() - icon.right() - spacing - horizontalPadding), height());
    p.setFont(titleFont());
    p.setPen(color);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The ring is drawn last, so it sits above both the fill and the text.
    FocusRing::paintIfShown(p, QRectF(rect()), cornerRadius, this);
}

void SidebarSettingsButton::keyPressEvent(QKeyEvent* event)
{
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
