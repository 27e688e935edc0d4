#pragma once

#include "stores/AppStores.h"
#include "components/OverlayPanel.h"

#include <functional>

class OverlayMenuHeader;
class OverlayMenuRow;
class ViewFlag;

// The account popover above the sidebar's "Settings" button: the signed-in address, "Settings", and
// "Sign In" or "Sign Out". Each row closes the popover when it acts; "Settings" closes it first and
// then shows the settings.
class SidebarSettingsPopover final : public OverlayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarSettingsPopover)

public:
    static constexpr int popoverWidth = 260;

    SidebarSettingsPopover(ViewFlag& isPresented, std::function<void()> onShowSettings,
                           const AppStores& stores, QWidget* parent = nullptr);

    OverlayMenuRow* settingsRow() const { return m_settingsRow; }
    OverlayMenuRow* accountRow() const { return m_accountRow; }

private:
    void refresh();
    void actOnAccountRow();

    ViewFlag& m_isPresented;
    std::function<void()> m_onShowSettings;
    AppStores m_stores;
    OverlayMenuHeader* m_header;
    OverlayMenuRow* m_settingsRow;
    OverlayMenuRow* m_accountRow;
};
