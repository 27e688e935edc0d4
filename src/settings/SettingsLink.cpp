#include "settings/SettingsLink.h"

#include "theme/FocusRing.h"
#include "theme/UiFont.h"

#include <QPainter>

SettingsLink::SettingsLink(const QString& text, QWidget* parent) : HoverButton(parent)
{
    setText(text);
    setFont(UiFont::system(13));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsLink::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
}

bool SettingsLink::isUnderlined() const
{
    return isEnabled() && (isHovered() || hasFocus());
}

void SettingsLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = font();
    f.setUnderline(isUnderlined());
    p.setFont(f);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.setPen(isEnabled() ? palette().color(group, QPalette::Link)
                         : palette().color(group, QPalette::WindowText));
    p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter, text());
    FocusRing::paintIfShown(p, QRectF(rect()), 3, this);
}
