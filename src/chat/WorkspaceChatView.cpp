#include "chat/WorkspaceChatView.h"

#include "chat/ChatAccess.h"
#include "chat/ChatEngineLink.h"
#include "chat/ChatTurnActions.h"
#include "chat/EscapeKeyMonitor.h"
#include "chat/composer/ComposerBox.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ComposerNotice.h"
#include "chat/composer/ModelPickerButton.h"
#include "chat/composer/ModelPickerPanel.h"
#include "chat/composer/SendButton.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryPanel.h"
#include "chat/history/HistoryButton.h"
#include "chat/palette/ClosedComposerPalette.h"
#include "chat/tabs/ChatTabsBar.h"
#include "components/KavriShortcutSpec.h"
#include "components/OverlayHost.h"
#include "components/OverlayMenuRow.h"
#include "components/OverlayTransition.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "theme/MotionPreference.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int composerMaxWidth = 920;
// The picker's bottom edge stands this far above the input box's bottom edge, over the bottom bar.
constexpr int pickerLift = 34;
constexpr int pickerInset = 12;
// The recent-chats panel hangs below the tab bar, near the pane's trailing edge.
constexpr int historyTop = 44;
constexpr int historyTrailing = 10;
// The recent-chats panel fades in and out with the chat's ease-out of 0.07 s; the picker grows from
// 98 % at its bottom-leading corner while it fades, as quickly.
constexpr OverlayTransition::Style historyTransition{70, 1.0, Qt::TopRightCorner};
constexpr OverlayTransition::Style pickerTransition{70, 0.98, Qt::BottomLeftCorner};

bool reduceMotion()
{
    return MotionPreference::isReduced();
}

} // namespace

WorkspaceChatView::WorkspaceChatView(const Workspace& workspace, const AppStores& stores,
                                     const ViewFlag& isPaneResizing, ChatEngineLink& link, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_stores(stores), m_isPaneResizing(isPaneResizing),
      m_link(&link), m_palette(std::make_unique<ClosedComposerPalette>()),
      m_openURL([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("WorkspaceChatView"));
    m_actions =
        new ChatTurnActions(m_state, m_stores, link,
                            ChatTurnActions::Hooks{[this] { return std::optional<Workspace>(m_workspace); },
                                                   [this] { m_palette->close(); },
                                                   [this] {
                                                       m_transcript->resumeAutoScroll();
                                                       m_transcript->armPinForNextUserMessage();
                                                   }},
                            this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabsBar = new ChatTabsBar(
        m_stores, m_state, [this] { activateChat(); }, [this] { Q_EMIT toggleSidebarRequested(); }, this);
    column->addWidget(m_tabsBar);
    m_transcript = createTranscriptArea();
    column->addWidget(m_transcript, 1);
    column->addWidget(buildComposerArea());

    m_picker = new ModelPickerPanel(
        ModelPickerPanel::Bindings{[this] { return selectedModel(); },
                                   [this](const ChatModel& model) { selectModel(model); },
                                   [this] { return ChatAccess::read(m_stores); },
                                   [this] { m_actions->signIn(); }, [this] { closeModelPicker(); }},
        this);
    m_picker->hide();
    m_pickerTransition = new OverlayTransition(m_picker, pickerTransition, &reduceMotion);

    // Ctrl+Return is the send button's shortcut, for the whole window while this chat is shown: it
    // sends, or stops a running turn, only while the button can be pressed. Disabled, it leaves the
    // key to the focused widget.
    for (const QKeySequence& keys : KavriShortcutSpec::sendMessage().keyBindings()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &WorkspaceChatView::sendButtonAction);
        m_sendShortcuts.append(shortcut);
    }

    wireComposerKeys();
    // Escape works wherever the focus is in the window while this chat is shown.
    m_escapeMonitor = new EscapeKeyMonitor(this, [this] { return handleEscape(); });

    connect(&m_state, &ChatPaneState::draftChanged, this, [this] {
        ComposerEdit* edit = composer();
        if (!m_syncingDraft && edit->text() != m_state.draft()) {
            QScopedValueRollback guard(m_syncingDraft, true);
            edit->replaceText(m_state.draft());
        }
        m_palette->update(m_state.draft());
        refreshComposer();
    });
    connect(&m_state, &ChatPaneState::isPreparingSendChanged, this, &WorkspaceChatView::refreshComposer);
    connect(&m_state, &ChatPaneState::isModelPickerOpenChanged, this, &WorkspaceChatView::syncPickerOpen);
    connect(&m_state, &ChatPaneState::isHistoryOpenChanged, this, &WorkspaceChatView::syncHistoryOpen);
    connect(&m_state, &ChatPaneState::isComposerFocusedChanged, this,
            &WorkspaceChatView::onComposerFocusChanged);

    AppNavigationStore* navigation = m_stores.navigation;
    connect(navigation, &AppNavigationStore::activePaneChanged, this,
            &WorkspaceChatView::onActivePaneChanged);
    connect(navigation, &AppNavigationStore::chatFocusRequestChanged, this, [this] {
        if (m_stores.navigation->activePane() == ActivePane::chat)
            focusComposer();
    });
    connect(m_link, &ChatEngineLink::stateChanged, this, &WorkspaceChatView::onEngineStateChanged);
    connect(m_stores.sessions, &SessionManager::currentSessionChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            followCurrentSession();
    });
    connect(m_stores.sessions, &SessionManager::historyEntryOpened, this, [this](const QString& workspaceID) {
        if (workspaceID == m_workspace.id)
            finishOpeningHistoryEntry();
    });
    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            followCurrentSession();
    });

    const auto accessChanged = [this] {
        refreshNotice();
        m_picker->refresh();
    };
    connect(m_stores.modelAccess, &ModelAccessStore::modeChanged, this, accessChanged);
    connect(m_stores.apiKeys, &APIKeyStore::anthropicAPIKeyChanged, this, accessChanged);
    connect(m_stores.apiKeys, &APIKeyStore::openaiAPIKeyChanged, this, accessChanged);
    connect(m_stores.apiKeys, &APIKeyStore::keyReadFinished, this, accessChanged);
    connect(&m_state, &ChatPaneState::isWaitingForKeysChanged, this, &WorkspaceChatView::refreshNotice);
    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, accessChanged);
    connect(m_stores.account, &KavriAccountStore::isHostedReadyChanged, this, accessChanged);
    connect(m_stores.account, &KavriAccountStore::balanceChanged, this, accessChanged);

    m_tabsBar->setWorkspace(m_workspace);
    configureForWorkspace();
    followCurrentSession();
}

WorkspaceChatView::~WorkspaceChatView()
{
    // The children call back into the state and the palette while they go (focus, text changes);
    // they go first, while both still exist. Deleting one child may delete a sibling (a shadow).
    // The widgets this chat filters send their last events as they go, when the box and the picker
    // the filter looks through may be gone already: the filter stands aside from here on.
    m_closing = true;
    m_stores.sessions->cancelHistoryOpens(m_workspace.id);
    while (auto* child = findChild<QObject*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

TranscriptPane* WorkspaceChatView::createTranscriptArea()
{
    // One process-wide source tells every view whether the desktop asks for reduced motion.
    auto* transcript = new TranscriptPane(&MotionPreference::isReduced, nullptr, &m_isPaneResizing, this);
    // The scroll area is what takes the focus: a screen reader names the pane from it.
    transcript->scrollArea()->setAccessibleName(QStringLiteral("Chat messages"));
    connect(transcript, &TranscriptPane::approveToolCall, m_actions, &ChatTurnActions::approveToolCall);
    connect(transcript, &TranscriptPane::denyToolCall, m_actions, &ChatTurnActions::denyToolCall);
    connect(transcript, &TranscriptPane::activateComposer, this, &WorkspaceChatView::activateChat);
    return transcript;
}

QWidget* WorkspaceChatView::buildComposerArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("composerArea"));
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(18, 10, 18, 14);
    auto* inner = new QWidget(area);
    inner->setMaximumWidth(composerMaxWidth);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_composerColumn = new QVBoxLayout(inner);
    m_composerColumn->setContentsMargins(0, 0, 0, 0);
    m_composerColumn->setSpacing(4);
    m_notice = new ComposerNotice(inner);
    connect(m_notice, &ComposerNotice::signInRequested, m_actions, &ChatTurnActions::signIn);
    connect(m_notice, &ComposerNotice::settingsRequested, this, &WorkspaceChatView::settingsRequested);
    connect(m_notice, &ComposerNotice::addCreditsRequested, this, &WorkspaceChatView::openAddCredits);
    connect(m_notice, &ComposerNotice::ownKeysRequested, this, &WorkspaceChatView::switchToOwnKeys);
    m_notice->hide();
    m_composerColumn->addWidget(m_notice);
    m_box = new ComposerBox(inner);
    m_composerColumn->addWidget(m_box);
    // Centred and at most 920 wide: the column takes all it may, the stretches what is left.
    row->addStretch(1);
    row->addWidget(inner, 10000);
    row->addStretch(1);
    // The picker hangs from the box: it follows wherever the box moves.
    for (QWidget* moving : {static_cast<QWidget*>(m_box), inner, area})
        moving->installEventFilter(this);
    connect(m_box->sendButton(), &SendButton::clicked, this, &WorkspaceChatView::sendButtonAction);
    connect(m_box->modelButton(), &ModelPickerButton::clicked, this, &WorkspaceChatView::toggleModelPicker);
    return area;
}

void WorkspaceChatView::wireComposerKeys()
{
    ComposerEdit* edit = composer();
    edit->installEventFilter(this);
    connect(edit, &ComposerEdit::returnPressed, this, &WorkspaceChatView::handleReturnKey);
    connect(edit, &ComposerEdit::tapped, this, [this] {
        m_stores.navigation->setActivePane(ActivePane::chat);
        m_state.setModelPickerOpen(false);
        focusComposer();
    });
    // A long paste goes in a slice per turn: the draft takes the text once it is all in, rather than
    // the whole text again after every slice.
    const auto takeDraft = [this] {
        if (m_syncingDraft || composer()->isPasting())
            return;
        if (m_pasteRefused) {
            m_pasteRefused = false;
            refreshNotice();
        }
        QScopedValueRollback guard(m_syncingDraft, true);
        m_state.setDraft(composer()->text());
    };
    connect(edit, &ComposerEdit::textChanged, this, takeDraft);
    connect(edit, &ComposerEdit::pasteFinished, this, takeDraft);
    connect(edit, &ComposerEdit::pasteRefused, this, [this] {
        m_pasteRefused = true;
        refreshNotice();
    });
}

ComposerEdit* WorkspaceChatView::composer() const
{
    return m_box->edit();
}

void WorkspaceChatView::setPalette(std::unique_ptr<ComposerPalette> palette)
{
    if (!palette)
        return;
    delete m_palettePanel;
    m_palette = std::move(palette);
    m_palette->setAcceptHandler([this] { acceptPaletteEntry(); });
    m_palettePanel = m_palette->panel();
    if (m_palettePanel)
        m_composerColumn->insertWidget(0, m_palettePanel);
    m_palette->setSources(m_workspace);
}

void WorkspaceChatView::setWorkspace(const Workspace& workspace)
{
    if (workspace.id == m_workspace.id) {
        m_workspace = workspace;
        return;
    }
    // A saved chat of the workspace left behind no longer opens.
    m_stores.sessions->cancelHistoryOpens(m_workspace.id);
    m_workspace = workspace;
    m_tabsBar->setWorkspace(workspace);
    if (m_historyPanel)
        m_historyPanel->setWorkspace(workspace);
    configureForWorkspace();
    followCurrentSession();
}

void WorkspaceChatView::configureForWorkspace()
{
    m_palette->setSources(m_workspace);
    QTimer::singleShot(0, this, [this] { m_palette->reloadSources(m_state.draft()); });
    if (!m_stores.sessions->loadedHistoryWorkspaces().contains(m_workspace.id))
        m_stores.sessions->loadHistory(m_workspace);
}

void WorkspaceChatView::followCurrentSession()
{
    ChatSession* session = m_stores.sessions->ensureCurrentSession(m_workspace);
    if (session != m_session) {
        if (m_session)
            disconnect(m_session, nullptr, this, nullptr);
        m_session = session;
        connect(session, &ChatSession::turnStatusChanged, this, [this] {
            refreshComposer();
            updateTurnRunning();
        });
        connect(session, &ChatSession::selectedModelChanged, this, [this] {
            refreshComposer();
            refreshNotice();
            m_picker->refresh();
        });
        m_transcript->setSession(session);
    }
    refreshComposer();
    refreshNotice();
    m_picker->refresh();
    updateTurnRunning();
}

void WorkspaceChatView::updateTurnRunning()
{
    const bool running = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    if (running == m_turnRunning)
        return;
    m_turnRunning = running;
    if (running)
        return;
    focusComposer();
    if (m_stores.modelAccess->mode() == ModelAccessMode::kavri && m_stores.account->isHostedReady())
        QTimer::singleShot(0, m_stores.account, &KavriAccountStore::refreshBalance);
}

void WorkspaceChatView::refreshComposer()
{
    const ChatTurnStatus status = m_session ? m_session->turnStatus() : ChatTurnStatus::ready;
    SendButton* send = m_box->sendButton();
    send->setState(status, m_actions->isSendBlocked());
    for (QShortcut* shortcut : std::as_const(m_sendShortcuts))
        shortcut->setEnabled(send->isEnabled());
    m_box->modelButton()->setModel(selectedModel());
}

void WorkspaceChatView::refreshNotice()
{
    const std::optional<ComposerNoticeModel> notice = composerNotice();
    if (notice)
        m_notice->setNotice(*notice);
    m_notice->setVisible(notice.has_value());
}

ChatModel WorkspaceChatView::selectedModel() const
{
    return m_session ? m_session->selectedModel() : ChatModel::storedDefault(*m_stores.settings);
}

void WorkspaceChatView::selectModel(const ChatModel& model)
{
    m_stores.sessions->ensureCurrentSession(m_workspace)->setSelectedModel(model);
    m_stores.settings->setValue(StoredSettings::chatDefaultModel, model.id);
}

std::optional<ComposerNoticeModel> WorkspaceChatView::composerNotice() const
{
    // Shown until the text changes next: it answers what the user just did.
    if (m_pasteRefused)
        return ComposerNoticeModel{ComposerNoticeModel::Kind::plain, ComposerEdit::pasteRefusedMessage()};
    ChatAccess access = ChatAccess::read(m_stores);
    access.messageWaitsForKeys = m_state.isWaitingForKeys();
    return access.notice(selectedModel());
}

bool WorkspaceChatView::handleEscape()
{
    if (m_palette->isOpen()) {
        m_palette->close();
        return true;
    }
    if (m_state.isModelPickerOpen()) {
        m_state.setModelPickerOpen(false);
        return true;
    }
    if (m_state.isHistoryOpen()) {
        m_state.setHistoryOpen(false);
        return true;
    }
    ChatSession* session = m_actions->currentSession();
    if (session && (session->turnStatus() == ChatTurnStatus::submitted ||
                    session->turnStatus() == ChatTurnStatus::streaming)) {
        m_actions->stop();
        return true;
    }
    return false;
}

void WorkspaceChatView::toggleModelPicker()
{
    m_state.setModelPickerOpen(!m_state.isModelPickerOpen());
}

void WorkspaceChatView::syncPickerOpen()
{
    const bool open = m_state.isModelPickerOpen();
    m_box->modelButton()->setOpen(open);
    QWidget* focused = QApplication::focusWidget();
    if (!open) {
        // The keyboard was in the picker: it goes back to the model button.
        if (focused && m_picker->isAncestorOf(focused))
            m_box->modelButton()->setFocus(Qt::PopupFocusReason);
        m_pickerTransition->leave([picker = m_picker] { picker->hide(); });
        return;
    }
    m_picker->refresh();
    placePicker();
    m_pickerTransition->enter();
    // Opened from the keyboard (the focused model button), the keyboard goes on to the chosen model.
    if (focused == m_box->modelButton()) {
        for (OverlayMenuRow* row : m_picker->findChildren<OverlayMenuRow*>()) {
            if (row->isSelected())
                row->setFocus(Qt::PopupFocusReason);
        }
    }
}

void WorkspaceChatView::placePicker()
{
    const QPoint boxTopLeft = m_box->mapTo(this, QPoint(0, 0));
    const int height = m_picker->sizeHint().height();
    const int bottom = boxTopLeft.y() + m_box->height() - pickerLift;
    m_pickerTransition->place(
        QRect(boxTopLeft.x() + pickerInset, bottom - height, ModelPickerPanel::panelWidth, height));
}

void WorkspaceChatView::openHistoryEntry(const ChatHistoryEntry& entry)
{
    m_state.setHistoryOpen(false);
    m_stores.sessions->openFromHistory(entry, m_workspace);
}

bool WorkspaceChatView::isOpeningHistoryEntry() const
{
    return m_stores.sessions->isOpeningFromHistory(m_workspace.id);
}

void WorkspaceChatView::finishOpeningHistoryEntry()
{
    m_stores.navigation->setActivePane(ActivePane::chat);
    m_state.setModelPickerOpen(false);
    focusComposer();
}

void WorkspaceChatView::syncHistoryOpen()
{
    if (!m_state.isHistoryOpen()) {
        // Closing may come from inside the panel (a chosen row): it goes once that event is over,
        // and after its fade; the layer behind it goes at once, so the next click reaches the chat.
        if (m_historyScrim)
            m_historyScrim->dismiss();
        if (m_historyPanel) {
            ChatHistoryPanel* panel = m_historyPanel;
            // The keyboard was in the panel: it goes back to the button that opened it.
            QWidget* focused = QApplication::focusWidget();
            if (focused && panel->isAncestorOf(focused) && m_tabsBar)
                static_cast<QWidget*>(m_tabsBar->historyButton())->setFocus(Qt::PopupFocusReason);
            m_historyTransition->leave([panel] {
                panel->hide();
                panel->deleteLater();
            });
        }
        m_historyPanel = nullptr;
        m_historyScrim = nullptr;
        m_historyTransition = nullptr;
        return;
    }
    if (m_historyPanel)
        return;
    // Takes clicks outside the recent-chats panel, which sits above it, and closes it.
    m_historyScrim = new OverlayHost(this);
    connect(m_historyScrim, &OverlayHost::outsideClicked, this, &WorkspaceChatView::closeHistory);
    m_historyScrim->show();
    m_historyPanel = new ChatHistoryPanel(
        m_stores, m_workspace, [this](const ChatHistoryEntry& entry) { openHistoryEntry(entry); },
        [this] { closeHistory(); }, &QDateTime::currentDateTime, this);
    m_historyTransition = new OverlayTransition(m_historyPanel, historyTransition, &reduceMotion);
    placeHistory();
    m_historyTransition->enter();
    // Opened from the keyboard (the focused history button), the keyboard goes on into the list.
    if (m_tabsBar && QApplication::focusWidget() == static_cast<QWidget*>(m_tabsBar->historyButton()))
        m_historyPanel->list()->setFocus(Qt::PopupFocusReason);
}

void WorkspaceChatView::placeHistory()
{
    if (!m_historyPanel)
        return;
    const QSize size = m_historyPanel->sizeHint();
    m_historyTransition->place(
        QRect(width() - historyTrailing - size.width(), historyTop, size.width(), size.height()));
}

void WorkspaceChatView::activateChat()
{
    m_stores.navigation->setActivePane(ActivePane::chat);
    m_state.setModelPickerOpen(false);
    focusComposer();
}

void WorkspaceChatView::chatColumnTapped()
{
    m_stores.navigation->setActivePane(ActivePane::chat);
    m_state.setModelPickerOpen(false);
}

void WorkspaceChatView::focusComposer()
{
    m_state.setComposerFocused(true);
    if (!composer()->hasFocus())
        composer()->setFocus(Qt::OtherFocusReason);
}

void WorkspaceChatView::openAddCredits()
{
    // The address comes from configuration: only a web page is handed to the browser.
    const AppConfig& config = m_stores.account->config();
    const QUrl url = config.accountURL;
    const QString scheme = url.scheme().toLower();
    const bool allowed =
        scheme == QLatin1String("https") ||
        (scheme == QLatin1String("http") && config.environment == AppConfig::Environment::local);
    if (allowed && url.isValid() && !url.host().isEmpty() && m_openURL)
        m_openURL(url);
}

void WorkspaceChatView::switchToOwnKeys()
{
    m_stores.modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    if (!ChatAccess::read(m_stores).hasKey(selectedModel().provider))
        Q_EMIT settingsRequested();
}

void WorkspaceChatView::sendButtonAction()
{
    ChatSession* session = m_actions->currentSession();
    const ChatTurnStatus status = session ? session->turnStatus() : ChatTurnStatus::ready;
    if (status == ChatTurnStatus::submitted || status == ChatTurnStatus::streaming)
        m_actions->stop();
    else if (!composer()->isPasting())
        m_actions->submit();
}

void WorkspaceChatView::handleReturnKey(Qt::KeyboardModifiers modifiers)
{
    // The text is not all in yet, nor taken into the draft.
    if (composer()->isPasting())
        return;
    if (m_palette->isOpen()) {
        acceptPaletteEntry();
        return;
    }
    if (modifiers & Qt::ShiftModifier) {
        composer()->insertNewline();
        return;
    }
    ChatSession* session = m_actions->currentSession();
    if (session && session->turnStatus() == ChatTurnStatus::ready)
        m_actions->submit();
}

void WorkspaceChatView::acceptPaletteEntry()
{
    if (const std::optional<QString> result = m_palette->commit(m_state.draft())) {
        m_state.setDraft(*result);
        QTextCursor cursor = composer()->textCursor();
        cursor.movePosition(QTextCursor::End);
        composer()->setTextCursor(cursor);
        return;
    }
    m_palette->close();
}

void WorkspaceChatView::onActivePaneChanged()
{
    if (m_stores.navigation->activePane() == ActivePane::chat)
        return;
    m_state.setComposerFocused(false);
    if (composer()->hasFocus())
        composer()->clearFocus();
    m_state.setModelPickerOpen(false);
    m_palette->close();
}

void WorkspaceChatView::onComposerFocusChanged()
{
    if (m_state.isComposerFocused()) {
        m_stores.navigation->setActivePane(ActivePane::chat);
        if (!composer()->hasFocus())
            composer()->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_palette->close();
}

void WorkspaceChatView::onEngineStateChanged()
{
    if (!m_link || !m_link->state().isConnected())
        return;
    // Reads the draft when it runs, not when the engine connected.
    QTimer::singleShot(0, this, [this] { m_palette->reloadSources(m_state.draft()); });
}

bool WorkspaceChatView::handleComposerKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_palette->isOpen())
            return false;
        m_palette->moveSelection(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Tab:
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !m_palette->isOpen())
            return false;
        acceptPaletteEntry();
        return true;
    case Qt::Key_Escape:
        return handleEscape();
    default:
        return false;
    }
}

bool WorkspaceChatView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_closing)
        return QWidget::eventFilter(watched, event);
    if (watched == composer()) {
        // The palette's keys are taken before the field sees them (Tab before it moves the focus).
        if (event->type() == QEvent::KeyPress && handleComposerKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusIn) {
            m_state.setComposerFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            // Another window (or a menu) taking the keyboard leaves the composer focused in this one.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_state.setComposerFocused(false);
        }
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_picker &&
               m_picker->isVisible()) {
        placePicker();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceChatView::mousePressEvent(QMouseEvent* event)
{
    chatColumnTapped();
    event->accept();
}

void WorkspaceChatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_picker && m_picker->isVisible())
        placePicker();
    placeHistory();
}
