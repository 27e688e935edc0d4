#pragma once

#include "engine/AppStores.h"

#include <QObject>
#include <QPointer>

class KeyboardShortcutsPanel;
class OverlayHost;
class QWidget;
class SidebarSettingsPopover;
class ViewFlag;

// What lies over the shown screen, each on an OverlayHost of its own above it: the account popover
// (over the sidebar's bottom bar, open while its flag is set) and the keyboard shortcuts panel
// (centred, the screen dimmed). It moves the keyboard focus into an overlay as it comes and back out as
// it goes, and keeps Escape and clicks on the popover to the popover. It never changes the screen
// under it: what it needs of the screen goes out as signals.
class ContentOverlays final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentOverlays)

public:
    // The overlays cover `host`, which is also this object's parent.
    ContentOverlays(const AppStores& stores, ViewFlag& isSettingsPopoverOpen, QWidget* host);

    bool isKeyboardShortcutsPresented() const { return m_shortcutsLayer != nullptr; }
    void setKeyboardShortcutsPresented(bool presented);
    KeyboardShortcutsPanel* keyboardShortcutsPanel() const;
    SidebarSettingsPopover* accountPopover() const { return m_popover; }
    // Puts the overlays back above the host's other children (a screen just placed).
    void raise();

Q_SIGNALS:
    void settingsRequested();
    // An overlay went with the focus inside it and the control that held the focus before it is gone:
    // the shown screen should take the focus.
    void screenFocusWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateAccountPopover();
    // Takes the overlay away; when the focus was inside it, the focus goes back to where it was
    // before the overlay came (or into the screen), so the screen's own keys work again.
    void dismiss(OverlayHost* layer, const QPointer<QWidget>& focusBefore);

    AppStores m_stores;
    ViewFlag& m_isSettingsPopoverOpen;
    QWidget* m_host;
    OverlayHost* m_popoverLayer = nullptr;
    SidebarSettingsPopover* m_popover = nullptr;
    OverlayHost* m_shortcutsLayer = nullptr;
    QPointer<QWidget> m_focusBeforePopover;
    QPointer<QWidget> m_focusBeforeShortcuts;
};
