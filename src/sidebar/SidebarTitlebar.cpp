/*
 * Gives the strip its fixed height and places the toggle, a child of the strip, at a fixed offset
 * inside it.
 */
#include "sidebar/SidebarTitlebar.h"

#include "components/SidebarToggleButton.h"

SidebarTitlebar::SidebarTitlebar(std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent), m_toggle(new SidebarToggleButton(false, std::move(onToggleSidebar), this))
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_toggle->move(toggleX, toggleY);
}
