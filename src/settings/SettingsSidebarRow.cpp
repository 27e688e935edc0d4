/*
 * Paints one checkable settings-tab row: a rounded selection fill when checked, the tab's symbol
 * centred in a 16-pixel slot, then its title, with the focus ring drawn last on top. Checking
 * itself is left to QAbstractButton, so whatever group holds the row decides whether only one row
 * can be checked.
 */
#include "settings/SettingsSidebarRow.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QPainter>
#include <QPainterPath>

SettingsSidebarRow::SettingsSidebarRow(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab)
{
    // Checkable so that isChecked() drives the selected look in paintEvent.
    setCheckable(true);
    setText(SettingsTabs::title(tab));
    setAccessibleName(SettingsTabs::title(tab));
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab focus only: clicking a row does not move keyboard focus onto it.
    setFocusPolicy(Qt::TabFocus);
}

QSize SettingsSidebarRow::sizeHint() const
{
    return QSize(200, 30);
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, AppPalette::selection().resolve(this));
    }
    const QColor color =
        selected ? AppPalette::foreground().resolve(this) : AppPalette::mutedForeground().resolve(this);
    // The icon is rendered at the device pixel ratio so it stays sharp on high-DPI screens; its
    // logical size comes back through deviceIndependentSize.
    const QPixmap icon = IconRegistry::pixmap(SettingsTabs::symbol(m_tab), 12, color, devicePixelRatioF());
    const QSizeF iconSize = icon.deviceIndependentSize();
    // Centres the icon in a 16-wide slot that starts 10 in; a 12-wide icon, for example, lands at
    // x = 10 + (16 - 12) / 2 = 12, and it is centred vertically in the row.
    p.drawPixmap(QPointF(10 + (16 - iconSize.width()) / 2.0, (height() - iconSize.height()) / 2.0), icon);
    p.setPen(color);
    p.setFont(UiFont::system(13, QFont::Medium));
    // The text starts after a 10 margin, the 16 icon slot and a 10 gap (x = 36) and keeps 10 free
    // on the right.
    p.drawText(QRect(10 + 16 + 10, 0, width() - 36 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    FocusRing::paintIfShown(p, QRectF(rect()), 6, this);
}

void SettingsSidebarRow::keyPressEvent(QKeyEvent* event)
{
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
