#include "components/ToggleSwitch.h"

#include "theme/AppPalette.h"

#include <QPainter>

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
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2.0;
    const double opacity = isEnabled() ? 1.0 : 0.5;
    p.setPen(hasFocus() ? QPen(AppPalette::primary().resolve(this, 0.6), 1) : QPen(AppPalette::border().resolve(this), 1));
    p.setBrush(isChecked() ? AppPalette::primary().resolve(this, opacity) : AppPalette::muted().resolve(this, opacity));
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? AppPalette::primaryForeground().resolve(this) : AppPalette::background().resolve(this));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
