#pragma once

#include "components/OverlayPanel.h"
#include "engine/AppStores.h"

#include <QList>

#include <memory>

class OverlayMenuHeader;
class OverlayMenuRow;
class QVBoxLayout;
class SidebarAccount;
class ViewFlag;

// The account menu above the sidebar's "Settings" button: the account's state as rows (sign in, a
// passive status line, the address and "Sign out"), then "Settings". It keeps no state of its own and
// follows the account while it is open. It never shows account errors and never asks for a balance.
//
// The window owns the open flag and may destroy the popover at any time; anything that finishes after
// that (a sign-out) writes the flag, never the popover.
class SidebarSettingsPopover final : public OverlayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarSettingsPopover)

public:
    static constexpr int popoverWidth = 230;
    static constexpr int fadeDurationMs = 120;

    SidebarSettingsPopover(ViewFlag& isPresented, const AppStores& stores, QWidget* parent = nullptr);
    // Against any account; `account` must outlive the popover.
    SidebarSettingsPopover(ViewFlag& isPresented, SidebarAccount& account, QWidget* parent = nullptr);
    ~SidebarSettingsPopover() override;

    // Every row below the header, in order; the last is "Settings".
    QList<OverlayMenuRow*> rows() const;
    // Puts the keyboard on the first row that acts, where the arrows move on from.
    void takeFocus();
    OverlayMenuRow* settingsRow() const { return m_settingsRow; }
    QSize sizeHint() const override;
    // With reduced motion the popover appears at once instead of fading in.
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

Q_SIGNALS:
    // The "Settings" row was chosen; the popover has closed its flag first.
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    OverlayMenuRow* addRow(const QString& title, const QString& symbol, bool isButton);
    void signIn();
    void signOut();
    void showSettings();

    ViewFlag& m_isPresented;
    std::shared_ptr<SidebarAccount> m_ownAccount;
    SidebarAccount& m_account;
    QVBoxLayout* m_column = nullptr;
    OverlayMenuHeader* m_header = nullptr;
    QList<OverlayMenuRow*> m_stateRows;
    OverlayMenuRow* m_settingsRow = nullptr;
    bool m_reduceMotion = false;
    bool m_faded = false;
};
