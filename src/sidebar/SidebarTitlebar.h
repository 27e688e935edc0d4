#pragma once

#include <QWidget>

#include <functional>

class SidebarToggleButton;

// The strip at the top of the sidebar that carries the button hiding the sidebar. It has no title
// and no background of its own: the pane's fill shows through.
class SidebarTitlebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarTitlebar)

public:
    static constexpr int stripHeight = 46;
    // The window draws its own title bar on this desktop, so nothing needs room beside the toggle: it
    // sits at the list's leading edge, centred in the strip.
    static constexpr int toggleX = 10;
    static constexpr int toggleY = 10;

    explicit SidebarTitlebar(std::function<void()> onToggleSidebar, QWidget* parent = nullptr);

    SidebarToggleButton* toggleButton() const { return m_toggle; }

private:
    SidebarToggleButton* m_toggle;
};
