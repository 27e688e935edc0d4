#include "app/ContentView.h"

#include "components/KeyboardShortcutsPanel.h"
#include "app/ThreePaneSplitView.h"
#include "app/NewWorkspaceSheet.h"
#include "app/PaneAdapter.h"
#include "components/ViewFlag.h"
#include "chat/ChatDrafts.h"
#include "chat/ChatView.h"
#include "chat/SignInWelcomeView.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/StandardPath.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarView.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"
#include "transcript/ShimmerTimeline.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString couldNotOpenTitle = QStringLiteral("Could Not Open Workspace");

// A layer over the whole window that reports clicks outside the panel it holds. Clear for the
// account popover; dimmed for the keyboard shortcuts panel. It stands for a window of its own: keys
// pressed in it are its own: the chat's Escape leaves them alone.
class OverlayLayer final : public QWidget
{
public:
    OverlayLayer(double dimming, std::function<void()> onOutsideClick, QWidget* parent)
        : QWidget(parent, Qt::SubWindow), m_dimming(dimming), m_onOutsideClick(std::move(onOutsideClick))
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_dimming <= 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(m_dimming)));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_onOutsideClick)
            m_onOutsideClick();
    }

private:
    double m_dimming;
    std::function<void()> m_onOutsideClick;
};

QStringList idsOf(const QList<Workspace>& workspaces)
{
    QStringList ids;
    for (const Workspace& w : workspaces)
        ids << w.id;
    return ids;
}

} // namespace

ContentView::ContentView(const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_selectionRepair(*stores.workspaces, *stores.navigation),
      m_isPaneResizing(new ViewFlag(false, this)),
      m_isSettingsPopoverOpen(new ViewFlag(false, this)), m_chatDrafts(new ChatDrafts(this))
{
    setObjectName(QStringLiteral("ContentView"));
    setAutoFillBackground(true);
    m_selectionRepair.setHoldsUnsavedEdits([this] { return hasUnsavedEdits(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, [this] {
        updateContent();
        Q_EMIT commandContextChanged();
    });
    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this,
            &ContentView::commandContextChanged);
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, this, [this] {
        const QStringList ids = idsOf(m_stores.workspaces->workspaces());
        if (ids != m_lastWorkspaceIDs) {
            m_lastWorkspaceIDs = ids;
            if (m_appeared)
                m_selectionRepair.ensureSelection();
        }
        Q_EMIT commandContextChanged();
    });
    connect(m_stores.workspaces, &WorkspaceStore::refreshVersionChanged, this, [this] {
        if (m_appeared)
            m_selectionRepair.ensureSelection();
    });
    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, &ContentView::commandContextChanged);
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed && sidebarCollapsed())
            m_isSettingsPopoverOpen->setValue(false);
    });
    connect(m_isSettingsPopoverOpen, &ViewFlag::valueChanged, this, &ContentView::updateAccountPopover);

    m_lastWorkspaceIDs = idsOf(m_stores.workspaces->workspaces());
    installFolderChooser();
    updateContent();
}

ContentView::~ContentView()
{
    // The store outlives the window: it must not call back into a dialog of ours.
    m_stores.workspaces->setFolderChooser({});
    if (m_sheet)
        delete m_sheet.data();
    if (m_alert)
        delete m_alert.data();
}

// What the window shows

bool ContentView::isSignInGated() const
{
    const KavriAccountStore& account = *m_stores.account;
    const auto state = account.authState();
    return account.hasAuthClient() && (state == KavriAccountStore::AuthState::signedOut ||
                                       state == KavriAccountStore::AuthState::signingIn);
}

ContentView::Mode ContentView::wantedMode() const
{
    if (m_stores.account->authState() == KavriAccountStore::AuthState::loading)
        return Mode::loading;
    if (m_isSettingsPresented)
        return Mode::settings;
    if (isSignInGated())
        return Mode::signIn;
    return Mode::panes;
}

void ContentView::updateContent()
{
    const Mode wanted = wantedMode();
    if (m_content && wanted == m_mode)
        return;
    // The panes are made afresh when they come back: the preview settles its unsaved edits before
    // they go. Only the settings can be refused; the sign-in screen cannot.
    if (m_mode == Mode::panes && m_preview && !m_preview->mayLeave(wanted == Mode::settings)) {
        if (wanted == Mode::settings)
            setSettingsPresented(false);
        return;
    }
    if (!m_content || wantedMode() != m_mode)
        buildContent(wantedMode());
}

void ContentView::detachFromStores(QObject* root)
{
    const QList<QObject*> sources{m_stores.settings,      m_stores.workspaces, m_stores.sessions,
                                  m_stores.apiKeys,       m_stores.account,    m_stores.modelAccess,
                                  m_stores.navigation,    m_stores.sidecar,    m_isPaneResizing,
                                  m_isSettingsPopoverOpen};
    QList<QObject*> receivers = root->findChildren<QObject*>();
    receivers.prepend(root);
    for (QObject* receiver : std::as_const(receivers)) {
        for (QObject* source : sources)
            QObject::disconnect(source, nullptr, receiver, nullptr);
    }
}

void ContentView::buildContent(Mode mode)
{
    if (m_content) {
        // The old content may be the sender of the change that replaces it (the settings' back
        // button): take it out of sight and away from the stores now, delete it once its handlers
        // have returned.
        m_content->hide();
        layout()->removeWidget(m_content);
        detachFromStores(m_content);
        m_content->deleteLater();
    }
    m_panes.clear();
    m_previewPane = nullptr;
    m_split = nullptr;
    m_sidebar = nullptr;
    m_chat = nullptr;
    m_preview = nullptr;
    m_settings = nullptr;
    m_signIn = nullptr;
    m_mode = mode;

    switch (mode) {
    case Mode::loading:
        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("LoadingBackground"));
        break;
    case Mode::settings:
        m_settings = new SettingsView([this] { setSettingsPresented(false); }, m_stores, this);
        m_content = m_settings;
        break;
    case Mode::signIn:
        m_signIn = new SignInWelcomeView(m_stores, this);
        m_content = m_signIn;
        break;
    case Mode::panes: {
        m_sidebar = new SidebarView(
            *m_isSettingsPopoverOpen, paneActions(), m_stores, *m_isPaneResizing);
        m_chat = new ChatView(paneActions(), m_stores, *m_isPaneResizing, m_chatDrafts);
        m_preview = new FilePreview(m_stores, *m_isPaneResizing);
        connect(m_preview, &FilePreview::commandContextChanged, this, &ContentView::commandContextChanged);
        m_panes.push_back(std::make_unique<PaneAdapter<SidebarView>>(m_sidebar));
        m_panes.push_back(std::make_unique<PaneAdapter<ChatView>>(m_chat));
        m_panes.push_back(std::make_unique<PaneAdapter<FilePreview>>(m_preview));
        m_previewPane = m_panes.back().get();
        m_split = new ThreePaneSplitView(*m_stores.settings, *m_isPaneResizing, m_sidebar, m_chat,
                                               m_preview, this);
        m_content = m_split;
        break;
    }
    }
    layout()->addWidget(m_content);
    m_content->show();
    layoutOverlays();
    Q_EMIT commandContextChanged();
}

// Command context

KavriAppCommandContext ContentView::appCommandContext()
{
    ContentView* self = this;
    KavriAppCommandContext c;
    c.showSettings = [self] { self->showSettings(); };
    c.showKeyboardShortcuts = [self] { self->setKeyboardShortcutsPresented(true); };
    c.newWorkspace = [self] { self->presentNewWorkspaceSheet(); };
    c.openWorkspace = [self] { self->openWorkspace(); };
    c.toggleSidebar = [self] { self->toggleSidebar(); };
    c.refreshWorkspace = [self] { self->refreshWorkspace(); };
    c.newChat = [self] { self->newChat(); };
    c.closeCurrentChat = [self] { self->closeCurrentChat(); };
    c.selectPreviousChat = [self] { self->selectAdjacentChat(-1); };
    c.selectNextChat = [self] { self->selectAdjacentChat(+1); };

    const bool gateDown = !isSignInGated();
    const std::optional<Workspace> workspace = selectedWorkspace();
    c.canNewWorkspace = gateDown;
    c.canOpenWorkspace = gateDown;
    c.canToggleSidebar = gateDown;
    c.canRefreshWorkspace = gateDown && workspace.has_value();
    c.canNewChat = gateDown && workspace.has_value();
    c.canCloseCurrentChat = gateDown && workspace.has_value();
    c.canSelectPreviousChat = gateDown && workspace.has_value() && openSessionCount(*workspace) >= 2;
    c.canSelectNextChat = c.canSelectPreviousChat;
    return c;
}

std::optional<KavriPreviewCommandContext> ContentView::previewCommandContext() const
{
    if (m_mode != Mode::panes || !m_previewPane)
        return std::nullopt;
    return m_previewPane->commandContext();
}

bool ContentView::hasUnsavedEdits() const
{
    return std::any_of(m_panes.begin(), m_panes.end(),
                       [](const std::unique_ptr<Pane>& pane) { return pane->hasUnsavedEdits(); });
}

std::optional<Workspace> ContentView::selectedWorkspace() const
{
    const OptionalWorkspaceNode& selection = m_stores.navigation->selection();
    if (!selection)
        return std::nullopt;
    return m_stores.workspaces->workspaceWithID(selection->workspaceID);
}

int ContentView::openSessionCount(const Workspace& workspace) const
{
    return int(m_stores.sessions->sessionsByWorkspace().value(workspace.id).size());
}

// Operations

void ContentView::showSettings()
{
    setKeyboardShortcutsPresented(false);
    setSettingsPresented(true);
}

void ContentView::setSettingsPresented(bool presented)
{
    if (m_isSettingsPresented == presented)
        return;
    m_isSettingsPresented = presented;
    if (presented)
        m_isSettingsPopoverOpen->setValue(false);
    updateContent();
}

bool ContentView::isNewWorkspacePresented() const
{
    return !m_sheet.isNull();
}

NewWorkspaceSheet* ContentView::newWorkspaceSheet() const
{
    return m_sheet;
}

QMessageBox* ContentView::workspaceAlert() const
{
    return m_alert;
}

bool ContentView::isKeyboardShortcutsPresented() const
{
    return m_shortcutsLayer != nullptr;
}

KeyboardShortcutsPanel* ContentView::keyboardShortcutsPanel() const
{
    return m_shortcutsLayer ? m_shortcutsLayer->findChild<KeyboardShortcutsPanel*>() : nullptr;
}

void ContentView::setKeyboardShortcutsPresented(bool presented)
{
    if (presented == isKeyboardShortcutsPresented())
        return;
    if (!presented) {
        QWidget* layer = m_shortcutsLayer;
        m_shortcutsLayer = nullptr;
        layer->hide();
        layer->deleteLater();
        return;
    }
    m_shortcutsLayer = new OverlayLayer(
        0.18, [this] { setKeyboardShortcutsPresented(false); }, this);
    m_shortcutsLayer->setObjectName(QStringLiteral("KeyboardShortcutsOverlay"));
    auto* panel = new KeyboardShortcutsPanel([this] { setKeyboardShortcutsPresented(false); }, QString(),
                                             m_shortcutsLayer);
    panel->show();
    m_shortcutsLayer->show();
    layoutOverlays();
}

void ContentView::presentNewWorkspaceSheet()
{
    if (isSignInGated())
        return;
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    QPointer<ContentView> self(this);
    m_sheet = new NewWorkspaceSheet(
        [self](const QString& name, const QUrl& parent) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return self->createWorkspace(name, parent);
        },
        [self] {
            if (self && self->m_sheet) {
                self->m_sheet->deleteLater();
                self->m_sheet = nullptr;
            }
        },
        QStringLiteral("Untitled"), newWorkspaceParent(), window());
    m_sheet->open();
}

void ContentView::openWorkspace()
{
    if (isSignInGated())
        return;
    QPointer<ContentView> self(this);
    m_stores.workspaces->openWorkspace([self](const std::optional<WorkspaceResult>& result) {
        if (!self || !result)
            return;
        if (result->workspace) {
            self->selectWorkspace(*result->workspace);
        } else if (result->error) {
            self->setWorkspaceError(WorkspaceActionError{QUuid::createUuid(), couldNotOpenTitle,
                                                         result->error->localizedDescription()});
        }
    });
}

void ContentView::installFolderChooser()
{
    // The open panel of "Open Workspace…": a folder dialog over the window that never blocks.
    QPointer<ContentView> self(this);
    m_stores.workspaces->setFolderChooser([self](const WorkspaceStore::FolderChoiceRequest& request,
                                                 std::function<void(const std::optional<QUrl>&)> answer) {
        if (!self) {
            answer(std::nullopt);
            return;
        }
        auto* dialog = new QFileDialog(self->window(), request.message);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
            const QList<QUrl> urls = dialog->selectedUrls();
            dialog->deleteLater();
            if (result == QDialog::Accepted && !urls.isEmpty())
                answer(urls.constFirst());
            else
                answer(std::nullopt);
        });
        dialog->open();
    });
}

void ContentView::setWorkspaceError(const std::optional<WorkspaceActionError>& error)
{
    m_workspaceError = error;
    if (m_alert) {
        m_alert->deleteLater();
        m_alert = nullptr;
    }
    if (!error)
        return;
    m_alert = new QMessageBox(QMessageBox::Warning, error->title, error->title, QMessageBox::Ok, window());
    m_alert->setInformativeText(error->message);
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->setWindowModality(Qt::WindowModal);
    const QUuid id = error->id;
    connect(m_alert, &QMessageBox::finished, this, [this, id] {
        if (m_workspaceError && m_workspaceError->id == id)
            setWorkspaceError(std::nullopt);
    });
    m_alert->open();
}

bool ContentView::sidebarCollapsed() const
{
    return m_stores.settings->flag(SettingsKeys::layoutSidebarCollapsed).value_or(false);
}

void ContentView::toggleSidebar()
{
    m_stores.settings->setValue(SettingsKeys::layoutSidebarCollapsed, !sidebarCollapsed());
}

void ContentView::refreshWorkspace()
{
    if (const std::optional<Workspace> workspace = selectedWorkspace())
        m_stores.workspaces->loadTree(*workspace);
}

void ContentView::setActivePaneChat()
{
    if (m_stores.navigation->activePane() != ActivePane::chat)
        m_stores.navigation->setActivePane(ActivePane::chat);
}

void ContentView::newChat()
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    m_stores.sessions->newSession(*workspace);
    setActivePaneChat();
}

void ContentView::closeCurrentChat()
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    if (const std::optional<QString> id = m_stores.sessions->currentSessionID(*workspace))
        m_stores.sessions->closeSession(*id, *workspace);
    setActivePaneChat();
}

void ContentView::selectAdjacentChat(int offset)
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    m_stores.sessions->selectAdjacentSession(*workspace, offset);
    setActivePaneChat();
}

std::optional<QString> ContentView::createWorkspace(const QString& name, const QUrl& parent)
{
    const WorkspaceResult result = m_stores.workspaces->createWorkspace(name, parent);
    if (!result.workspace)
        return result.error ? result.error->localizedDescription() : QString();
    m_stores.settings->setValue(SettingsKeys::workspaceNewParentPath, StandardPath::ofUrl(parent));
    if (m_sheet) {
        NewWorkspaceSheet* sheet = m_sheet;
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    selectWorkspace(*result.workspace);
    return std::nullopt;
}

QUrl ContentView::newWorkspaceParent() const
{
    const QString stored =
        m_stores.settings->string(SettingsKeys::workspaceNewParentPath).value_or(QString());
    if (!stored.isEmpty()) {
        const QString path = StandardPath::standardized(stored);
        if (QFileInfo(path).isDir())
            return QUrl::fromLocalFile(path);
    }
    return WorkspaceStore::defaultNewWorkspaceParent();
}

void ContentView::selectWorkspace(const Workspace& workspace)
{
    m_stores.navigation->setSelection(
        WorkspaceNode{workspace.id, StandardPath::standardizedUrl(workspace.url)});
    setActivePaneChat();
    m_stores.navigation->setChatFocusRequest(m_stores.navigation->chatFocusRequest() + 1);
}

// Overlays

void ContentView::updateAccountPopover()
{
    const bool open = m_isSettingsPopoverOpen->value();
    if (open == (m_popoverLayer != nullptr))
        return;
    if (!open) {
        QWidget* layer = m_popoverLayer;
        m_popoverLayer = nullptr;
        m_popover = nullptr;
        layer->hide();
        layer->deleteLater();
        return;
    }
    m_popoverLayer = new OverlayLayer(
        0, [this] { m_isSettingsPopoverOpen->setValue(false); }, this);
    m_popoverLayer->setObjectName(QStringLiteral("AccountPopoverOverlay"));
    m_popover = new SidebarSettingsPopover(
        *m_isSettingsPopoverOpen, [this] { showSettings(); }, m_stores, m_popoverLayer);
    m_popover->setReduceMotion(ShimmerTimeline::shared().reduceMotion());
    m_popover->setFocusPolicy(Qt::StrongFocus);
    m_popover->installEventFilter(this);
    m_popover->show();
    m_popoverLayer->show();
    layoutOverlays();
    // Opening the popover moves the keyboard focus into it, so that Escape reaches it.
    m_popover->setFocus(Qt::PopupFocusReason);
}

void ContentView::layoutOverlays()
{
    if (m_popoverLayer) {
        m_popoverLayer->setGeometry(rect());
        m_popoverLayer->raise();
        if (m_popover) {
            const QSize size = m_popover->sizeHint();
            m_popover->setGeometry(10, height() - 56 - size.height(), size.width(), size.height());
        }
    }
    if (m_shortcutsLayer) {
        m_shortcutsLayer->setGeometry(rect());
        m_shortcutsLayer->raise();
        if (auto* panel = keyboardShortcutsPanel()) {
            const QSize size = panel->size(); // the panel's size is fixed
            panel->setGeometry(
                QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        }
    }
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_selectionRepair.ensureSelection();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                m_isSettingsPopoverOpen->setValue(false);
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A click on the popover itself never reaches the catcher behind it.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

AppActions ContentView::paneActions()
{
    return AppActions{[this] { toggleSidebar(); }, [this] { presentNewWorkspaceSheet(); }, [this] { openWorkspace(); },
                      [this] { setKeyboardShortcutsPresented(true); }, [this] { showSettings(); }};
}
