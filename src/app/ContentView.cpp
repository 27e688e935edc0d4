#include "app/ContentView.h"

#include "app/ContentOverlays.h"
#include "app/PaneFactory.h"
#include "app/SignInWelcomeView.h"
#include "app/StagedOpening.h"
#include "app/ThreePaneSplitView.h"
#include "app/WorkspaceDialogs.h"
#include "chat/ChatDrafts.h"
#include "chat/ChatView.h"
#include "components/DesktopKeys.h"
#include "components/FocusChain.h"
#include "components/FocusPath.h"
#include "components/ScrollViewportAccessible.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/StoredSettings.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarTitlebar.h"
#include "sidebar/SidebarView.h"
#include "stores/KavriAccountStore.h"
#include "stores/WorkspaceStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

ContentView::ContentView(const AppStores& stores, Opening opening, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_controller(new AppController(stores, this)),
      m_isPaneResizing(new ViewFlag(false, this)), m_isSettingsPopoverOpen(new ViewFlag(false, this)),
      m_chatDrafts(new ChatDrafts(this)),
      m_panes(std::make_unique<PaneFactory>(stores, *m_controller, *m_isSettingsPopoverOpen,
                                            *m_isPaneResizing, m_chatDrafts)),
      m_opening(new StagedOpening(*m_panes, opening == Opening::afterFirstFrame, this)),
      m_overlays(new ContentOverlays(stores, *m_isSettingsPopoverOpen, this)),
      m_desktopKeys(new DesktopKeys(this))
{
    setObjectName(QStringLiteral("ContentView"));
    ScrollViewportAccessible::install();
    setAutoFillBackground(true);
    m_controller->setHoldsUnsavedEdits([this] { return hasUnsavedEdits(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &ContentView::updateContent);
    connect(m_controller, &AppController::settingsRequested, this, &ContentView::showSettings);
    connect(m_controller, &AppController::keyboardShortcutsRequested, this,
            [this] { setKeyboardShortcutsPresented(true); });
    connect(m_opening, &StagedOpening::firstFrameShown, this, &ContentView::firstFrameShown);
    connect(m_opening, &StagedOpening::firstFrameShown, this, &ContentView::updateContent);
    connect(m_opening, &StagedOpening::panesMade, this, &ContentView::showOpenedPanes);
    connect(m_overlays, &ContentOverlays::settingsRequested, this, &ContentView::showSettings);
    connect(m_overlays, &ContentOverlays::screenFocusWanted, this, &ContentView::focusIntoContent);
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed)
            keepFocusAcrossSidebarToggle();
    });

    m_dialogs = std::make_unique<WorkspaceDialogs>(*m_controller, *m_stores.workspaces, this);
    updateContent();
}

// The dialogs go first, while the controller and the panes they may call into are still there; panes
// made for an opening that never finished belong to nobody yet.
ContentView::~ContentView()
{
    m_opening->discard();
}

// What the window shows

ContentView::Mode ContentView::wantedMode() const
{
    if (m_opening->isAwaitingFirstFrame() ||
        m_stores.account->authState() == KavriAccountStore::AuthState::loading)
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
    if (m_opening->isUnderway()) {
        if (wanted == Mode::panes)
            return;
        m_opening->discard();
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
    if (wantedMode() == Mode::panes && m_opening->opensInSteps()) {
        m_opening->start();
        return;
    }
    buildContent(wantedMode());
}

void ContentView::showOpenedPanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview)
{
    if (m_content)
        discardContent();
    placePanes(sidebar, chat, preview);
    m_opening->holdBack({chat, preview});
    showContent();
}

void ContentView::discardContent()
{
    // The old content may be the sender of the change that replaces it (the settings' back button,
    // the chat's sign-in): out of sight now, deleted once its handlers have returned.
    m_content->hide();
    layout()->removeWidget(m_content);
    m_content->deleteLater();
    m_content = nullptr;
    m_opening->forgetHeldBack();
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
        m_opening->stopSteps();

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
        SidebarView* sidebar = m_panes->makeSidebar();
        ChatView* chat = m_panes->makeChat();
        placePanes(sidebar, chat, m_panes->makePreview());
        break;
    }
    }
    showContent();
}

void ContentView::placePanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview)
{
    m_mode = Mode::panes;
    m_sidebar = sidebar;
    m_chat = chat;
    m_preview = preview;
    m_split = new ThreePaneSplitView(*m_stores.settings, *m_isPaneResizing, sidebar, chat, preview, this);
    m_content = m_split;
    // The tab keys switch chats from every pane: a list's own use of them (a page down in the
    // sidebar's tree or the folder list) gives way, as it does for the catalogue's other keys.
    m_desktopKeys->setTabArea(m_split, m_controller->action(AppController::Command::selectPreviousChat),
                              m_controller->action(AppController::Command::selectNextChat));
}

void ContentView::showContent()
{
    layout()->addWidget(m_content);
    m_content->show();
    // The overlays stay above the new content.
    m_overlays->raise();
    // The screen that went may have held the focus; the settings' keys (Escape) need it inside them.
    if (m_mode == Mode::settings || m_mode == Mode::signIn)
        focusIntoContent();
    // Back from the settings: the same control as before, on the panes made afresh. Otherwise (the
    // window opening, the sign-in done) the keyboard starts where the user works: left to the window,
    // it would go to the first control in reading order, the sidebar's "Hide Sidebar".
    if (m_mode == Mode::panes && !restoreFocusAfterSettings())
        focusFirstControl();
    Q_EMIT previewPaneChanged();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->start();
    m_opening->windowShown();
}

void ContentView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_opening->framePainted();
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
    if (presented) {
        rememberFocusBeforeSettings();
        m_isSettingsPopoverOpen->setValue(false);
    }
    updateContent();
    if (presented && m_mode != Mode::settings)
        m_focusBeforeSettings.reset(); // refused: the focus never left
}

void ContentView::rememberFocusBeforeSettings()
{
    if (!m_content || m_mode == Mode::settings)
        return;
    QWidget* focused = QApplication::focusWidget();
    // From the account popover: its button in the sidebar, which opened it.
    SidebarSettingsPopover* popover = m_overlays->accountPopover();
    if (m_sidebar && focused && popover && (focused == popover || popover->isAncestorOf(focused)))
        focused = m_sidebar->settingsButton();
    m_focusBeforeSettings = std::make_unique<FocusPath>(FocusPath::of(m_content, focused));
}

bool ContentView::restoreFocusAfterSettings()
{
    const std::unique_ptr<FocusPath> path = std::move(m_focusBeforeSettings);
    if (!path || path->isEmpty() || !m_content)
        return false;
    QWidget* target = path->resolve(m_content);
    if (!target)
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

void ContentView::focusFirstControl()
{
    if (!m_chat)
        return;
    // The window's own focus widget, not the application's: the window may not be active yet, and
    // what is set now is what it gives the keyboard to once it is.
    QWidget* focused = window()->focusWidget();
    if (focused && focused != m_content && m_content->isAncestorOf(focused) && focused->isVisible())
        return;
    if (QWidget* first = m_chat->firstControl())
        first->setFocus(Qt::OtherFocusReason);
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
    return m_overlays->keyboardShortcutsPanel();
}

bool ContentView::isKeyboardShortcutsPresented() const
{
    return m_overlays->isKeyboardShortcutsPresented();
}

void ContentView::setKeyboardShortcutsPresented(bool presented)
{
    m_overlays->setKeyboardShortcutsPresented(presented);
}

SidebarSettingsPopover* ContentView::accountPopover() const
{
    return m_overlays->accountPopover();
}

void ContentView::presentNewWorkspaceSheet()
{
    m_dialogs->presentNewWorkspaceSheet();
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

void ContentView::keepFocusAcrossSidebarToggle()
{
    if (!m_sidebar || !m_chat)
        return;
    // Collapsed with the keyboard in it, the sidebar would keep the focus out of sight on a control
    // that says "Hide Sidebar": it goes to the toggle that brings the sidebar back. Opened from that
    // toggle, which goes, the keyboard goes on to the sidebar's own.
    const bool collapsed = m_stores.settings->value(StoredSettings::sidebarCollapsed);
    QWidget* focused = QApplication::focusWidget();
    SidebarToggleButton* chatToggle = m_chat->sidebarToggle();
    const bool move =
        collapsed ? focused && m_sidebar->isAncestorOf(focused) : focused && focused == chatToggle;
    if (!move)
        return;
    // The toggles show and hide with the same setting: once they have, on this turn.
    QMetaObject::invokeMethod(
        this,
        [this, collapsed] {
            if (!m_sidebar || !m_chat)
                return;
            QWidget* target = collapsed ? static_cast<QWidget*>(m_chat->sidebarToggle())
                                        : static_cast<QWidget*>(m_sidebar->titlebar()->toggleButton());
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool ContentView::moveFocus(bool next)
{
    return m_content && FocusChain::move(m_content, next);
}

bool ContentView::focusNextPrevChild(bool next)
{
    return moveFocus(next) || QWidget::focusNextPrevChild(next);
}
