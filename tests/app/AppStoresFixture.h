#pragma once

#include "engine/AppStores.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "files/RecoveryCopyStore.h"
#include "platform/AppSettings.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "stores/AppConfig.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// The seven stores over a temporary folder, as the application makes them. With `hostedAuth` the
// account has an auth client (pointing at a port nobody listens on) and, with nothing stored, ends up
// signed out; without it the account never gates anything. With `keyringTimeoutMs` the keys live in
// the session bus's keyring (a test's own), each keyring call given up after that long; without it
// they live in files only.
struct AppStoresFixture
{
    explicit AppStoresFixture(bool hostedAuth = false, std::optional<int> keyringTimeoutMs = std::nullopt)
    {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings.ini")));
        workspaces = std::make_unique<WorkspaceStore>(*settings);
        workspaces->setRefreshDelayMs(10);
        sessions = std::make_unique<SessionManager>(*settings);
        SecretStore::Options secretOptions;
        secretOptions.fileOnly = !keyringTimeoutMs;
        secretOptions.keyringTimeoutMs = keyringTimeoutMs.value_or(secretOptions.keyringTimeoutMs);
        secretOptions.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        secrets = std::make_unique<SecretStore>(secretOptions);
        apiKeys = std::make_unique<APIKeyStore>(*secrets);
        if (!QTest::qWaitFor([this] { return apiKeys->keysLoaded(); }))
            qWarning("AppStoresFixture: the stored keys were not read");
        AppConfig config;
        config.kavriAPIBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
        config.supabaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
        config.supabaseAnonKey = hostedAuth ? QStringLiteral("anon-key") : QString();
        config.authRedirectURL = QUrl(QStringLiteral("kavri://auth-callback"));
        config.accountURL = QUrl(QStringLiteral("http://127.0.0.1:9/account"));
        KavriAccountStore::Options accountOptions;
        accountOptions.authStorageFolder = dir.filePath(QStringLiteral("auth"));
        accountOptions.autoRefreshToken = false;
        account = std::make_unique<KavriAccountStore>(config, accountOptions);
        modelAccess = std::make_unique<ModelAccessStore>(*settings);
        navigation = std::make_unique<AppNavigationStore>();
        sidecar = std::make_unique<SidecarController>(*sessions, *apiKeys, *workspaces, *navigation);
        sidecar->setEngineExecutable(dir.filePath(QStringLiteral("no-engine-here")));
        recoveryCopies =
            std::make_unique<RecoveryCopyStore>(dir.filePath(QStringLiteral("state/kavri/recovery")));
    }

    ~AppStoresFixture()
    {
        sidecar.reset();
        navigation.reset();
        modelAccess.reset();
        account.reset();
        apiKeys.reset();
        secrets.reset();
        sessions.reset();
        workspaces.reset();
    }

    AppStores stores() const
    {
        return AppStores{settings.get(),   workspaces.get(), sessions.get(),
                         apiKeys.get(),    account.get(),    modelAccess.get(),
                         navigation.get(), sidecar.get(),    recoveryCopies.get()};
    }

    // A new folder under the fixture's folder, with optional files (relative paths) inside it.
    QString makeFolder(const QString& name, const QStringList& files = {})
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        for (const QString& file : files) {
            const QString filePath = path + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(filePath).absolutePath());
            QFile f(filePath);
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        return path;
    }

    // Adds the folder and waits for its first tree (scans run on a worker).
    Workspace addWorkspace(const QString& path)
    {
        const Workspace w = *workspaces->addWorkspace(QUrl::fromLocalFile(path)).workspace;
        waitForTree(w);
        return w;
    }
    // Rescans the workspace and waits until its tree is stored.
    void loadTreeAndWait(const Workspace& w)
    {
        workspaces->loadTree(w);
        waitForTree(w);
    }
    bool waitForTree(const Workspace& w)
    {
        return QTest::qWaitFor([&] { return !workspaces->isLoadingTree(w.id); }, 30000);
    }

    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<WorkspaceStore> workspaces;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<APIKeyStore> apiKeys;
    std::unique_ptr<KavriAccountStore> account;
    std::unique_ptr<ModelAccessStore> modelAccess;
    std::unique_ptr<AppNavigationStore> navigation;
    std::unique_ptr<SidecarController> sidecar;
    std::unique_ptr<RecoveryCopyStore> recoveryCopies;
};
