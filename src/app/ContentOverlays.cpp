/*
 * Builds and tears down two overlay layers on demand. The account popover follows the shared
 * settings-popover flag through updateAccountPopover, and the shortcuts panel follows
 * setKeyboardShortcutsPresented. Each layer is made afresh as it opens, and the widget focused at
 * that moment is kept in a guarded pointer. Every way of closing (a click outside, Escape, the
 * panel's close request) comes back through the flag or the setter to dismiss. dismiss hands the
 * focus back before the layer goes, to the earlier control or else to the screen.
 */
#include "app/ContentOverlays.h"

#include "app/KeyboardShortcutsPanel.h"
#include "components/OverlayHost.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/StoredSettings.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "theme/MotionPreference.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Dimming for the shortcuts layer only; the popover layer is made without one.
constexpr double shortcutsDimming = 0.18;
// The account popover sits over the sidebar's bottom bar, where its button is.
constexpr QPoint popoverOffset{10, 56};

} // namespace

ContentOverlays::ContentOverlays(const AppStores& stores, ViewFlag& isSettingsPopoverOpen, QWidget* host)
    : QObject(host), m_stores(stores), m_isSettingsPopoverOpen(isSettingsPopoverOpen), m_host(host)
{
    // The popover goes with the sidebar it sits over.
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        // Only a change that leaves the sidebar collapsed closes the popover; expanding the
        // sidebar leaves the flag alone.
        if (key == SettingsKeys::layoutSidebarCollapsed &&
            m_stores.settings->value(StoredSettings::sidebarCollapsed))
            m_isSettingsPopoverOpen.setValue(false);
    });
    // Every change of the flag, from whoever holds it, ends here, and updateAccountPopover
    // compares it with whether the layer exists.
    connect(&m_isSettingsPopoverOpen, &ViewFlag::valueChanged, this, &ContentOverlays::updateAccountPopover);
}

void ContentOverlays::raise()
{
    // The popover goes up first, so the shortcuts panel ends on top when both are shown.
    if (m_popoverLayer)
        m_popoverLayer->raise();
    if (m_shortcutsLayer)
        m_shortcutsLayer->raise();
}

KeyboardShortcutsPanel* ContentOverlays::keyboardShortcutsPanel() const
{
    // Null while the panel is not shown.
    return m_shortcutsLayer ? qobject_cast<KeyboardShortcutsPanel*>(m_shortcutsLayer->panel()) : nullptr;
}

void ContentOverlays::setKeyboardShortcutsPresented(bool presented)
{
    // Asking for the state already held does nothing, so the outside click and closeRequested may
    // both fire without a second dismiss.
    if (presented == isKeyboardShortcutsPresented())
        return;
    if (!presented) {
        // The member is cleared before dismiss runs, so the panel already counts as gone while
        // dismiss moves the focus and emits.
        dismiss(std::exchange(m_shortcutsLayer, nullptr), m_focusBeforeShortcuts);
        return;
    }
    // Taken before the layer exists, so it names the control under the overlay; the QPointer turns
    // null if that control is deleted meanwhile.
    m_focusBeforeShortcuts = QApplication::focusWidget();
    m_shortcutsLayer = new OverlayHost(m_host, shortcutsDimming);
    m_shortcutsLayer->setObjectName(QStringLiteral("KeyboardShortcutsOverlay"));
    connect(m_shortcutsLayer, &OverlayHost::outsideClicked, this,
            [this] { setKeyboardShortcutsPresented(false); });
    auto* panel = new KeyboardShortcutsPanel(QString(), m_shortcutsLayer);
    connect(panel, &KeyboardShortcutsPanel::closeRequested, this,
            [this] { setKeyboardShortcutsPresented(false); });
    m_shortcutsLayer->setPanel(panel, OverlayHost::Anchor::center);
    m_shortcutsLayer->show();
}

void ContentOverlays::updateAccountPopover()
{
    const bool open = m_isSettingsPopoverOpen.value();
    // Flag and layer already agree (open with a layer, closed without one): nothing to do.
    if (open == (m_popoverLayer != nullptr))
        return;
    if (!open) {
        // Cleared first, so eventFilter stops matching a popover whose layer is going.
        m_popover = nullptr;
        dismiss(std::exchange(m_popoverLayer, nullptr), m_focusBeforePopover);
        return;
    }
    m_focusBeforePopover = QApplication::focusWidget();
    m_popoverLayer = new OverlayHost(m_host);
    m_popoverLayer->setObjectName(QStringLiteral("AccountPopoverOverlay"));
    // The click closes only by clearing the flag, which calls back into this method; the flag as
    // context ends the connection if the flag goes.
    connect(m_popoverLayer, &OverlayHost::outsideClicked, &m_isSettingsPopoverOpen,
            [flag = &m_isSettingsPopoverOpen] { flag->setValue(false); });
    m_popover = new SidebarSettingsPopover(m_isSettingsPopoverOpen, m_stores, m_popoverLayer);
    connect(m_popover, &SidebarSettingsPopover::settingsRequested, this, &ContentOverlays::settingsRequested);
    m_popover->setReduceMotion(MotionPreference::isReduced());
    m_popover->setFocusPolicy(Qt::StrongFocus);
    // Escape and clicks on the popover pass through eventFilter here before the popover sees them.
    m_popover->installEventFilter(this);
    m_popoverLayer->setPanel(m_popover, OverlayHost::Anchor::bottomLeft, popoverOffset);
    m_popoverLayer->show();
    // Opening the popover moves the keyboard focus into it, onto its first row, so that Escape reaches
    // it and the arrows move from there.
    m_popover->takeFocus();
}

void ContentOverlays::dismiss(OverlayHost* layer, const QPointer<QWidget>& focusBefore)
{
    // Read before the layer goes, while the focus may still sit inside it.
    QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused && layer->isAncestorOf(focused);
    // Hidden with the focus inside, Qt would hand the focus to the layer's host, which is outside
    // every screen's keys (the settings' Escape among them).
    if (focusInside)
        m_host->setFocus(Qt::OtherFocusReason);
    layer->dismiss();
    // Focus held elsewhere, neither in the layer nor on the host, stays where it is.
    if (!focusInside && focused != m_host)
        return;
    // The earlier control gets the focus back only if it still exists, is shown, is in the same
    // window and is not inside the dismissed layer; otherwise the screen is asked to take it.
    if (focusBefore && focusBefore != m_host && focusBefore->isVisible() &&
        focusBefore->window() == m_host->window() && !layer->isAncestorOf(focusBefore))
        focusBefore->setFocus(Qt::PopupFocusReason);
    else
        Q_EMIT screenFocusWanted();
}

bool ContentOverlays::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Escape closes through the flag and is consumed; every other key goes on to the
            // popover.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                m_isSettingsPopoverOpen.setValue(false);
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A click on the popover itself never reaches the layer behind it.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
