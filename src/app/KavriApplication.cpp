#include "app/KavriApplication.h"

#include "app/ContentView.h"
#include "app/LogoutRequest.h"
#include "app/MainWindow.h"
#include "app/PaneLayout.h"
#include "app/SignalEnd.h"
#include "app/UnsavedEditsGuard.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "files/RecoveryCopyStore.h"
#include "platform/AppSettings.h"
#include "platform/BackgroundTask.h"
#include "platform/BundleInfo.h"
#include "platform/DesktopAppearance.h"
#include "platform/ExitDeadline.h"
#include "platform/SecretStore.h"
#include "platform/TerminationSignals.h"
#include "platform/UpdateChecker.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/AppearanceController.h"
#include "theme/MotionPreference.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QScreen>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>

#ifndef QT_NO_SESSIONMANAGER
namespace {

class SessionLogoutRequest final : public LogoutRequest
{
public:
    explicit SessionLogoutRequest(QSessionManager& manager) : m_manager(manager) {}
    bool allowsInteraction() override { return m_manager.allowsInteraction(); }
    void release() override { m_manager.release(); }
    void cancel() override { m_manager.cancel(); }

private:
    QSessionManager& m_manager;
};

} // namespace
#endif

KavriApplication::KavriApplication(QObject* parent) : QObject(parent)
{
    // The stored appearance applies before any window exists.
    m_stores.settings = new AppSettings(this);
    // What start-up stores (a first launch's defaults, a layout fitted to the screen) reaches the file
    // once the window is on screen.
    m_stores.settings->holdWrites();
    m_desktopAppearance = new DesktopAppearance(this);
    m_appearance = new AppearanceController(*m_stores.settings, *m_desktopAppearance, this);
    m_appearance->applyStoredAppearance();
    // Every animation of the window reads the desktop's reduce-motion setting from one place.
    MotionPreference::shared().setReduceMotion(m_appearance->reduceMotion());
    connect(m_appearance, &AppearanceController::reduceMotionChanged, &MotionPreference::shared(),
            &MotionPreference::setReduceMotion);

    m_config = AppConfig::load(AppConfig::Sources{m_stores.settings, std::nullopt, std::nullopt});

    // The stores, in this order; each is a child of the application object, in creation order.
    PaneLayout::migrateStoredWidths(*m_stores.settings);
    m_stores.workspaces = new WorkspaceStore(*m_stores.settings, this);
    m_stores.sessions = new SessionManager(*m_stores.settings, this);
    m_secrets = new SecretStore(this);
    m_stores.apiKeys = new APIKeyStore(*m_secrets, this);
    KavriAccountStore::Options accountOptions;
    accountOptions.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_stores.account = new KavriAccountStore(m_config, accountOptions, this);
    // A build that names no hosted deployment can never pay with hosted credits.
    m_stores.modelAccess =
        new ModelAccessStore(*m_stores.settings,
                             m_stores.account->hasAuthClient() ? ModelAccessStore::Hosted::available
                                                               : ModelAccessStore::Hosted::unavailable,
                             this);
    m_stores.navigation = new AppNavigationStore(this);
    m_stores.sidecar = new SidecarController(*m_stores.sessions, *m_stores.apiKeys, *m_stores.workspaces,
                                             *m_stores.navigation, this);

    // Edited provider keys reach the engine through a restart once the typing has paused.
    SidecarController* sidecar = m_stores.sidecar;
    m_stores.apiKeys->setOnKeysChanged([sidecar] {
        sidecar->stop();
        sidecar->start();
    });

    // Unsaved edits kept when a signal ended an earlier run; those of files gone for a month go.
    m_recoveryCopies = std::make_unique<RecoveryCopyStore>(RecoveryCopyStore::defaultFolder());
    m_stores.recoveryCopies = m_recoveryCopies.get();
    // On the pool for the user's files, which the end of the process never waits for.
    BackgroundTask::diskPool()->start(
        [copies = *m_recoveryCopies] { copies.removeExpired(QDateTime::currentDateTimeUtc()); });

    m_updater = new UpdateChecker(BundleInfo::releaseFeedURL(), BundleInfo::shortVersion(), this);
    m_updater->start();

    m_window = std::make_unique<MainWindow>(m_stores, *m_appearance, *m_updater,
                                            ContentView::Opening::afterFirstFrame);
    // The icon every window carries comes a moment after the main window's first frame, once the panes
    // are in: drawing it at the sizes the window system takes held that frame back, and in the turns
    // right after it, input waited for it; nobody sees the window's icon before. The settings held
    // during start-up are written then too.
    connect(m_window->contentView(), &ContentView::firstFrameShown, this, [this] {
        QTimer::singleShot(windowIconDelayMs, this,
                           [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/kavri.svg"))); });
        QTimer::singleShot(windowIconDelayMs, m_stores.settings, &AppSettings::releaseWrites);
    });
    if (const QScreen* screen = m_window->screen())
        m_window->fitInto(screen->availableGeometry());
    // The window takes the appearance before its first frame, so the apply when its content is
    // shown finds nothing to change and paints nothing again.
    m_appearance->applyStoredAppearance();
    m_stores.sidecar->setApplicationActiveCheck(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    // Quitting stops the engine even when the window never closed (a session ending, a signal). What
    // must reach the disk goes first, while the end is young: the process ends by a deadline
    // (ExitDeadline) whatever is still taking itself down then.
    connect(qApp, &QCoreApplication::aboutToQuit, m_stores.settings, &AppSettings::sync);
    connect(qApp, &QCoreApplication::aboutToQuit, m_secrets, &SecretStore::flush);
    connect(qApp, &QCoreApplication::aboutToQuit, sidecar, &SidecarController::stop);
    // SIGTERM, SIGHUP and SIGINT (a closed terminal, a service stop, a session ending without its
    // manager, Ctrl+C) close the window as Quit does, but nobody may be there to answer a question
    // about unsaved edits: those are written to a recovery copy first, offered again when the file is
    // next shown. Only when no whole copy could be written is the question asked; a signal that comes
    // while it is shown ends the application only if the copy can be written by then. Keeping them
    // has a bound (SignalEnd): a disk that stalls its flushes does not hold the end.
    m_terminationSignals = new TerminationSignals(this);
    auto* signalEnd = new SignalEnd(
        [this](std::function<void(bool)> done) { m_window->closeKeepingUnsavedEdits(std::move(done)); },
        [] {
            // What remains (the settings file, the engine's stop) may wait on the same stalled disk.
            ExitDeadline::arm(0);
            QCoreApplication::exit(0);
        },
        SignalEnd::keepLimit, this);
    connect(m_terminationSignals, &TerminationSignals::received, signalEnd, &SignalEnd::received);
#ifndef QT_NO_SESSIONMANAGER
    // A logout asks first, with the same guard as Quit; cancelling the question cancels the logout.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        SessionLogoutRequest request(manager);
        MainWindow* window = m_window.get();
        UnsavedEditsGuard::answerLogout(request, window->contentView()->previewEditController(),
                                        [window] { return window->askAboutUnsavedEdits(); });
    });
#endif
}

KavriApplication::~KavriApplication()
{
    // The window and the engine link refer to the stores: they go first, then the stores in the
    // reverse order of their creation.
    m_window.reset();
    delete m_updater;
    delete m_stores.sidecar;
    delete m_stores.navigation;
    delete m_stores.modelAccess;
    delete m_stores.account;
    delete m_stores.apiKeys;
    delete m_secrets;
    delete m_stores.sessions;
    delete m_stores.workspaces;
    delete m_appearance;
    delete m_desktopAppearance;
    delete m_stores.settings;
}

void KavriApplication::show()
{
    // The window opens on its background at once; what the account's first state calls for (read
    // from the keyring, or renewed over the network) comes after that frame, a pane per turn.
    m_window->show();
}

void KavriApplication::handleOpenedURL(const QUrl& url)
{
    m_stores.account->handleOpenURL(url);
}

void KavriApplication::activate()
{
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
