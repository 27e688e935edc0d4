#pragma once

#include "stores/AppStores.h"

#include <QWidget>

#include <functional>
#include <optional>

class EngineStatusBadge;
class QLabel;
class QPushButton;

// The settings screen, shown inside the main window in place of the panes. For now a stand-in for the
// real settings: the "Back to app" button (only when a back action is given), the account state and
// the engine with its badge and a "Restart" button.
class SettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    SettingsView(std::optional<std::function<void()>> onBack, const AppStores& stores,
                 QWidget* parent = nullptr);

    QPushButton* backButton() const { return m_back; }
    QPushButton* restartButton() const { return m_restart; }
    EngineStatusBadge* statusBadge() const { return m_badge; }

private:
    void refresh();

    std::optional<std::function<void()>> m_onBack;
    AppStores m_stores;
    QPushButton* m_back = nullptr;
    QPushButton* m_restart;
    QLabel* m_account;
    EngineStatusBadge* m_badge;
};
