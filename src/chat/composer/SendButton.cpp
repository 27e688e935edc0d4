/*
 * Maps the turn status and a blocked flag to an Appearance value and paints from it. setState is
 * the one place that value changes, and it also sets enabled, the tooltip and the accessible name
 * from it, so looks and behaviour stay in step. paintEvent turns the Fill and Foreground enums
 * into palette colours each time it paints.
 */
#include "chat/composer/SendButton.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QPainterPath shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, SendButton::cornerRadius, SendButton::cornerRadius);
    return path;
}
} // namespace

// While a turn is submitted or streaming, the button is an enabled red Stop. While cancelling, it
// is a disabled faint-red Stop titled "Stopping". Only when ready does isSendBlocked count: a
// blocked Send is disabled, any other is enabled. So Stop stays pressable even with nothing to
// send.
SendButton::Appearance SendButton::appearanceFor(ChatTurnStatus status, bool isSendBlocked)
{
    switch (status) {
    case ChatTurnStatus::submitted:
    case ChatTurnStatus::streaming:
        return {QStringLiteral("stop.fill"), Foreground::white, Fill::red, QStringLiteral("Stop"), true};
    case ChatTurnStatus::cancelling:
        return {QStringLiteral("stop.fill"), Foreground::white, Fill::faintRed, QStringLiteral("Stopping"),
                false};
    case ChatTurnStatus::ready:
        break;
    }
    if (isSendBlocked)
        return {QStringLiteral("arrow.up"), Foreground::secondaryLabel, Fill::blockedInput,
                QStringLiteral("Send"), false};
    return {QStringLiteral("arrow.up"), Foreground::primaryForeground, Fill::primary, QStringLiteral("Send"),
            true};
}

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent), m_appearance(appearanceFor(ChatTurnStatus::ready, true))
{
    setObjectName(QStringLiteral("sendButton"));
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // The initializer only stores the appearance; this call also applies enabled, the tooltip and
    // the accessible name.
    setState(ChatTurnStatus::ready, true);
}

void SendButton::setState(ChatTurnStatus status, bool isSendBlocked)
{
    m_appearance = appearanceFor(status, isSendBlocked);
    // Disabled for cancelling and for a blocked Send, so a click in those states emits nothing.
    setEnabled(m_appearance.enabled);
    setToolTip(m_appearance.help);
    setAccessibleName(m_appearance.help);
    update();
}

QSize SendButton::sizeHint() const
{
    return QSize(side, side);
}

bool SendButton::hitButton(const QPoint& pos) const
{
    return shape(QRectF(rect())).contains(pos);
}

void SendButton::paintEvent(QPaintEvent*)
{
    QColor fill;
    switch (m_appearance.fill) {
    case Fill::primary:
        fill = AppPalette::primary().resolve(this);
        break;
    case Fill::blockedInput:
        fill = AppPalette::input().resolve(this, 0.72);
        break;
    case Fill::red:
        fill = AppPalette::systemRed().resolve(this, 0.88);
        break;
    case Fill::faintRed:
        fill = AppPalette::systemRed().resolve(this, 0.44);
        break;
    }
    QColor foreground;
    switch (m_appearance.foreground) {
    case Foreground::primaryForeground:
        foreground = AppPalette::primaryForeground().resolve(this);
        break;
    case Foreground::secondaryLabel:
        foreground = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);
        break;
    case Foreground::white:
        foreground = Qt::white;
        break;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Focused, the fill steps in so the ring stands on the box beside it, not on the fill.
    const bool ring = FocusRing::isShown(this);
    // With the ring shown, the fill shrinks by the ring's width plus one on every side; if
    // lineWidth were 2, the 28-point square fill would become 22.
    const qreal inset = ring ? FocusRing::lineWidth + 1 : 0;
    p.fillPath(shape(QRectF(rect()).adjusted(inset, inset, -inset, -inset)), fill);
    // The symbol uses the full rect, not the inset one, so it stays centred and the same size.
    IconRegistry::paint(p, QRectF(rect()), m_appearance.symbol, 14, QFont::Bold, foreground);
    if (ring)
        FocusRing::paint(p, QRectF(rect()), cornerRadius + 1, this);
}

void SendButton::keyPressEvent(QKeyEvent* event)
{
    // ButtonKeys handles Return and Enter; every other key, Space included, takes
    // QAbstractButton's ordinary path.
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
