#pragma once

#include "engine/AppStores.h"
#include "stores/AppConfig.h"

#include <QObject>
#include <QUrl>

#include <memory>

class AppearanceController;
class DesktopAppearance;
class MainWindow;
class RecoveryCopyStore;
class SecretStore;
class TerminationSignals;
class UpdateChecker;

// The application: creates the configuration and the stores in their fixed order, wires the engine
// restart to provider-key edits, starts the updater, and owns the main window. It owns everything for
// the life of the process; views get the stores from it, never from anywhere else.
class KavriApplication final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriApplication)

public:
    explicit KavriApplication(QObject* parent = nullptr);
    ~KavriApplication() override;

    const AppStores& stores() const { return m_stores; }
    const AppConfig& config() const { return m_config; }
    AppearanceController& appearance() const { return *m_appearance; }
    UpdateChecker& updater() const { return *m_updater; }
    MainWindow& mainWindow() const { return *m_window; }

    // Shows the main window.
    void show();
    // How long after the main window's first frame the windows' icon is set.
    static constexpr int windowIconDelayMs = 100;
    // A URL the system opened in the application: the hosted account decides what it means.
    void handleOpenedURL(const QUrl& url);
    // Brings the main window to the front (a later launch asked for it).
    void activate();

private:
    AppStores m_stores;
    AppConfig m_config;
    DesktopAppearance* m_desktopAppearance = nullptr;
    AppearanceController* m_appearance = nullptr;
    SecretStore* m_secrets = nullptr;
    UpdateChecker* m_updater = nullptr;
    std::unique_ptr<RecoveryCopyStore> m_recoveryCopies;
    std::unique_ptr<MainWindow> m_window;
    TerminationSignals* m_terminationSignals = nullptr;
};
