/*
 * Paints the switch as a rounded track with a round knob at its right end when checked and its
 * left end when not, and offers key presses to ButtonKeys before the base button gets them. The
 * constructor fixes the widget at its 40 by 24 size hint, so every paint works from the same
 * geometry.
 */
#include "components/ToggleSwitch.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"

#include <QPainter>

namespace {
// Room around the track for the keyboard-focus ring.
constexpr qreal kRingMargin = 2.0;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The extra 0.75 is half the off track's 1.5 pen, so the outline stays inside the ring margin:
    // at 40 by 24 the track runs from 2.75 to 37.25 across and from 2.75 to 21.25 down, 18.5 high.
    const QRectF track = QRectF(rect()).adjusted(kRingMargin + 0.75, kRingMargin + 0.75, -kRingMargin - 0.75,
                                                 -kRingMargin - 0.75);
    const qreal radius = track.height() / 2.0;
    const double opacity = isEnabled() ? 1.0 : 0.5;
    FocusRing::paintIfShown(p, QRectF(rect()), height() / 2.0, this);
    // The off track is outlined and its knob filled in the muted text colour: a pale fill alone
    // vanishes against the background (about 1.1:1 in light).
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppPalette::primary().resolve(this, opacity));
    } else {
        p.setPen(QPen(AppPalette::mutedForeground().resolve(this, opacity), 1.5));
        p.setBrush(AppPalette::muted().resolve(this, opacity));
    }
    p.drawRoundedRect(track, radius, radius);
    const qreal inset = 3.0;
    const qreal knob = track.height() - 2 * inset;
    // With an 18.5 high track the knob is 12.5 across, drawn from x 21.75 when on and from 5.75
    // when off.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? AppPalette::primaryForeground().resolve(this)
                           : AppPalette::mutedForeground().resolve(this, opacity));
    p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event)
{
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
