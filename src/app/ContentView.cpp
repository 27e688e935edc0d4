#include "app/ContentView.h"

#include "app/KeyboardShortcutsPanel.h"
#include "app/SignInWelcomeView.h"
#include "app/ThreePaneSplitView.h"
#include "app/WorkspaceDialogs.h"
#include "chat/ChatDrafts.h"
#include "chat/ChatView.h"
#include "components/FocusChain.h"
#include "components/OverlayHost.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarView.h"
#include "stores/KavriAccountStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/MotionPreference.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double shortcutsDimming = 0.18;
// The account popover sits over the sidebar's bottom bar, where its button is.
constexpr QPoint popoverOffset{10, 56};

} // namespace

ContentView::ContentView(const AppStores& stores, Opening opening, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_controller(new AppController(stores, this)),
      m_isPaneResizing(new ViewFlag(false, this)), m_isSettingsPopoverOpen(new ViewFlag(false, this)),
      m_awaitingFirstFrame(opening == Opening::afterFirstFrame), m_opensInSteps(m_awaitingFirstFrame),
      m_chatDrafts(new ChatDrafts(this))
{
    setObjectName(QStringLiteral("ContentView"));
    setAutoFillBackground(true);
    m_controller->setHoldsUnsavedEdits([this] { return hasUnsavedEdits(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &ContentView::updateContent);
    connect(m_controller, &AppController::settingsRequested, this, &ContentView::showSettings);
    connect(m_controller, &AppController::keyboardShortcutsRequested, this,
            [this] { setKeyboardShortcutsPresented(true); });
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed &&
            m_stores.settings->value(StoredSettings::sidebarCollapsed))
            m_isSettingsPopoverOpen->setValue(false);
    });
    connect(m_isSettingsPopoverOpen, &ViewFlag::valueChanged, this, &ContentView::updateAccountPopover);
    if (m_opensInSteps) {
        m_openingStep = new QTimer(this);
        m_openingStep->setSingleShot(true);
        m_openingStep->setInterval(0);
        connect(m_openingStep, &QTimer::timeout, this, &ContentView::continueOpening);
    }

    m_dialogs = std::make_unique<WorkspaceDialogs>(*m_controller, *m_stores.workspaces, this);
    updateContent();
}

// The dialogs go first, while the controller and the panes they may call into are still there; panes
// made for an opening that never finished belong to nobody yet.
ContentView::~ContentView()
{
    discardOpening();
}

// What the window shows

ContentView::Mode ContentView::wantedMode() const
{
    if (m_awaitingFirstFrame || m_stores.account->authState() == KavriAccountStore::AuthState::loading)
        return Mode::loading;
    if (m_isSettingsPresented)
        return Mode::settings;
    if (m_controller->isSignInGated())
        return Mode::signIn;
    return Mode::panes;
}

void ContentView::updateContent()
{
    const Mode wanted = wantedMode();
    if (m_panesUnderway) {
        if (wanted == Mode::panes)
            return;
        discardOpening();
    }
    if (m_content && wanted == m_mode)
        return;
    // Only the settings can be refused; the sign-in screen cannot.
    if (m_mode == Mode::panes && m_preview && !m_preview->mayLeave(wanted == Mode::settings)) {
        if (wanted == Mode::settings)
            setSettingsPresented(false);
        return;
    }
    if (m_content && wantedMode() == m_mode)
        return;
    if (wantedMode() == Mode::panes && m_opensInSteps) {
        m_panesUnderway.emplace();
        m_openingStep->start();
        return;
    }
    buildContent(wantedMode());
}

void ContentView::releaseFirstFrame()
{
    if (!m_awaitingFirstFrame)
        return;
    m_awaitingFirstFrame = false;
    Q_EMIT firstFrameShown();
    updateContent();
}

void ContentView::continueOpening()
{
    if (!m_panesHeldBack.isEmpty()) {
        if (QWidget* pane = m_panesHeldBack.takeFirst())
            pane->setUpdatesEnabled(true);
        if (!m_panesHeldBack.isEmpty())
            m_openingStep->start();
        return;
    }
    if (!m_panesUnderway)
        return;
    PanesUnderway& made = *m_panesUnderway;
    if (!made.sidebar) {
        made.sidebar = makeSidebar();
    } else if (!made.chat) {
        made.chat = makeChat();
    } else if (!made.preview) {
        made.preview = makePreview();
    } else {
        const PanesUnderway panes = *std::exchange(m_panesUnderway, std::nullopt);
        m_opensInSteps = false;
        if (m_content)
            discardContent();
        placePanes(panes.sidebar, panes.chat, panes.preview);
        // The first paint of three fresh panes is the longest turn of the opening (glyphs and icons
        // drawn for the first time, 7-12 ms). Painted a pane per turn, the sidebar first, input that
        // arrives meanwhile waits for one pane at most; the others show the window's background
        // for those few milliseconds, as the whole window did a moment before.
        m_panesHeldBack = {panes.chat.data(), panes.preview.data()};
        for (QWidget* pane : std::as_const(m_panesHeldBack))
            pane->setUpdatesEnabled(false);
        showContent();
    }
    m_openingStep->start();
}

void ContentView::discardOpening()
{
    if (!m_panesUnderway)
        return;
    m_openingStep->stop();
    const PanesUnderway made = *std::exchange(m_panesUnderway, std::nullopt);
    delete made.sidebar.data();
    delete made.chat.data();
    delete made.preview.data();
}

void ContentView::discardContent()
{
    // The old content may be the sender of the change that replaces it (the settings' back button,
    // the chat's sign-in): out of sight now, deleted once its handlers have returned.
    m_content->hide();
    layout()->removeWidget(m_content);
    m_content->deleteLater();
    m_content = nullptr;
    m_panesHeldBack.clear();
    m_split = nullptr;
    m_sidebar = nullptr;
    m_chat = nullptr;
    m_preview = nullptr;
    m_settings = nullptr;
    m_signIn = nullptr;
}

void ContentView::buildContent(Mode mode)
{
    if (m_content)
        discardContent();
    m_mode = mode;
    if (mode != Mode::loading)
        m_opensInSteps = false;

    switch (mode) {
    case Mode::loading:
        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("LoadingBackground"));
        break;
    case Mode::settings:
        m_settings = new SettingsView(SettingsBack::offered, m_stores, this);
        connect(m_settings, &SettingsView::backRequested, this, [this] { setSettingsPresented(false); });
        m_content = m_settings;
        break;
    case Mode::signIn:
        m_signIn = new SignInWelcomeView(m_stores, this);
        m_content = m_signIn;
        break;
    case Mode::panes: {
        SidebarView* sidebar = makeSidebar();
        ChatView* chat = makeChat();
        placePanes(sidebar, chat, makePreview());
        break;
    }
    }
    showContent();
}

SidebarView* ContentView::makeSidebar()
{
    AppController* c = m_controller;
    auto* sidebar = new SidebarView(*m_isSettingsPopoverOpen, m_stores);
    connect(sidebar, &SidebarView::toggleSidebarRequested, c, &AppController::toggleSidebar);
    connect(sidebar, &SidebarView::newWorkspaceRequested, c, &AppController::newWorkspace);
    connect(sidebar, &SidebarView::openWorkspaceRequested, c, &AppController::openWorkspace);
    return sidebar;
}

ChatView* ContentView::makeChat()
{
    AppController* c = m_controller;
    auto* chat = new ChatView(m_stores, *m_isPaneResizing, m_chatDrafts);
    connect(chat, &ChatView::toggleSidebarRequested, c, &AppController::toggleSidebar);
    connect(chat, &ChatView::newWorkspaceRequested, c, &AppController::newWorkspace);
    connect(chat, &ChatView::openWorkspaceRequested, c, &AppController::openWorkspace);
    connect(chat, &ChatView::settingsRequested, c, &AppController::showSettings);
    connect(chat, &ChatView::keyboardShortcutsRequested, c, &AppController::showKeyboardShortcuts);
    return chat;
}

FilePreview* ContentView::makePreview()
{
    return new FilePreview(m_stores, *m_isPaneResizing);
}

void ContentView::placePanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview)
{
    m_mode = Mode::panes;
    m_sidebar = sidebar;
    m_chat = chat;
    m_preview = preview;
    m_split = new ThreePaneSplitView(*m_stores.settings, *m_isPaneResizing, sidebar, chat, preview, this);
    m_content = m_split;
}

void ContentView::showContent()
{
    layout()->addWidget(m_content);
    m_content->show();
    // The overlays stay above the new content.
    if (m_popoverLayer)
        m_popoverLayer->raise();
    if (m_shortcutsLayer)
        m_shortcutsLayer->raise();
    // The screen that went may have held the focus; the settings' keys (Escape) need it inside them.
    if (m_mode == Mode::settings || m_mode == Mode::signIn)
        focusIntoContent();
    Q_EMIT previewPaneChanged();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->start();
    if (m_awaitingFirstFrame)
        QTimer::singleShot(firstFrameWaitMs, this, &ContentView::releaseFirstFrame);
}

void ContentView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Released on the next turn, once this frame has gone to the screen.
    if (m_awaitingFirstFrame)
        QTimer::singleShot(0, this, &ContentView::releaseFirstFrame);
}

// The panes

PreviewEditController* ContentView::previewEditController() const
{
    if (m_mode != Mode::panes || !m_preview)
        return nullptr;
    return &m_preview->editController();
}

bool ContentView::hasUnsavedEdits() const
{
    return m_preview && m_preview->hasUnsavedEdits();
}

// The screens and what lies over them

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

NewWorkspaceSheet* ContentView::newWorkspaceSheet() const
{
    return m_dialogs->newWorkspaceSheet();
}

QMessageBox* ContentView::workspaceAlert() const
{
    return m_dialogs->workspaceAlert();
}

KeyboardShortcutsPanel* ContentView::keyboardShortcutsPanel() const
{
    return m_shortcutsLayer ? qobject_cast<KeyboardShortcutsPanel*>(m_shortcutsLayer->panel()) : nullptr;
}

void ContentView::setKeyboardShortcutsPresented(bool presented)
{
    if (presented == isKeyboardShortcutsPresented())
        return;
    if (!presented) {
        dismissOverlay(std::exchange(m_shortcutsLayer, nullptr), m_focusBeforeShortcuts);
        return;
    }
    m_focusBeforeShortcuts = QApplication::focusWidget();
    m_shortcutsLayer = new OverlayHost(this, shortcutsDimming);
    m_shortcutsLayer->setObjectName(QStringLiteral("KeyboardShortcutsOverlay"));
    connect(m_shortcutsLayer, &OverlayHost::outsideClicked, this,
            [this] { setKeyboardShortcutsPresented(false); });
    auto* panel = new KeyboardShortcutsPanel(QString(), m_shortcutsLayer);
    connect(panel, &KeyboardShortcutsPanel::closeRequested, this,
            [this] { setKeyboardShortcutsPresented(false); });
    m_shortcutsLayer->setPanel(panel, OverlayHost::Anchor::center);
    m_shortcutsLayer->show();
}

void ContentView::presentNewWorkspaceSheet()
{
    m_dialogs->presentNewWorkspaceSheet();
}

void ContentView::updateAccountPopover()
{
    const bool open = m_isSettingsPopoverOpen->value();
    if (open == (m_popoverLayer != nullptr))
        return;
    if (!open) {
        m_popover = nullptr;
        dismissOverlay(std::exchange(m_popoverLayer, nullptr), m_focusBeforePopover);
        return;
    }
    m_focusBeforePopover = QApplication::focusWidget();
    m_popoverLayer = new OverlayHost(this);
    m_popoverLayer->setObjectName(QStringLiteral("AccountPopoverOverlay"));
    connect(m_popoverLayer, &OverlayHost::outsideClicked, m_isSettingsPopoverOpen,
            [flag = m_isSettingsPopoverOpen] { flag->setValue(false); });
    m_popover = new SidebarSettingsPopover(*m_isSettingsPopoverOpen, m_stores, m_popoverLayer);
    connect(m_popover, &SidebarSettingsPopover::settingsRequested, this, &ContentView::showSettings);
    m_popover->setReduceMotion(MotionPreference::isReduced());
    m_popover->setFocusPolicy(Qt::StrongFocus);
    m_popover->installEventFilter(this);
    m_popoverLayer->setPanel(m_popover, OverlayHost::Anchor::bottomLeft, popoverOffset);
    m_popoverLayer->show();
    // Opening the popover moves the keyboard focus into it, so that Escape reaches it.
    m_popover->setFocus(Qt::PopupFocusReason);
}

void ContentView::dismissOverlay(OverlayHost* layer, const QPointer<QWidget>& focusBefore)
{
    QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused && layer->isAncestorOf(focused);
    // Hidden with the focus inside, Qt would hand the focus to the layer's host, this view, which is
    // outside every screen's keys (the settings' Escape among them).
    if (focusInside)
        setFocus(Qt::OtherFocusReason);
    layer->dismiss();
    if (!focusInside && focused != this)
        return;
    if (focusBefore && focusBefore != this && focusBefore->isVisible() && focusBefore->window() == window() &&
        !layer->isAncestorOf(focusBefore))
        focusBefore->setFocus(Qt::PopupFocusReason);
    else
        focusIntoContent();
}

void ContentView::focusIntoContent()
{
    if (!m_content)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && m_content->isAncestorOf(focused))
        return;
    // The screen itself holds the focus, which puts its keys in reach without marking a control.
    m_content->setFocus(Qt::OtherFocusReason);
}

bool ContentView::moveFocus(bool next)
{
    return m_content && FocusChain::move(m_content, next);
}

bool ContentView::focusNextPrevChild(bool next)
{
    return moveFocus(next) || QWidget::focusNextPrevChild(next);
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
            // A click on the popover itself never reaches the layer behind it.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
