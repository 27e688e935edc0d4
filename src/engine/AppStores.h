#pragma once

class APIKeyStore;
class AppNavigationStore;
class AppSettings;
class KavriAccountStore;
class ModelAccessStore;
class RecoveryCopyStore;
class SessionManager;
class SidecarController;
class WorkspaceStore;

// The application's stores, created once at start-up and handed to every view that needs them. Views
// hold on to none of them beyond their own lifetime and never look them up elsewhere. It sits with the
// engine, above the stores, because it names the engine's session manager and controller too.
struct AppStores
{
    AppSettings* settings = nullptr;
    WorkspaceStore* workspaces = nullptr;
    SessionManager* sessions = nullptr;
    APIKeyStore* apiKeys = nullptr;
    KavriAccountStore* account = nullptr;
    ModelAccessStore* modelAccess = nullptr;
    AppNavigationStore* navigation = nullptr;
    SidecarController* sidecar = nullptr;
    // Where unsaved edits are kept when the application is ended by a signal; none keeps nothing.
    const RecoveryCopyStore* recoveryCopies = nullptr;
};
