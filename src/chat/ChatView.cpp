#include "chat/ChatView.h"

#include "theme/AppPalette.h"
#include "theme/FieldStyle.h"
#include "components/SidebarToggleButton.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QLabel* secondaryLabel(const QString& text, qreal pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(UiFont::system(pixelSize));
    TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* actionButton(const QString& title, const std::function<void()>& action, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumWidth(180);
    QObject::connect(button, &QPushButton::clicked, parent, [action] {
        if (action)
            action();
    });
    return button;
}

bool isSidebarCollapsed(const AppSettings& settings)
{
    return settings.flag(SettingsKeys::layoutSidebarCollapsed).value_or(false);
}

} // namespace

ChatView::ChatView(AppActions actions, const AppStores& stores, const ViewFlag&, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_stores(stores)
{
    setObjectName(QStringLiteral("ChatView"));
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(8);
    auto* toggle = new SidebarToggleButton(true, [this] {
        AppActions::run(m_actions.toggleSidebar);
    });
    m_toggles << toggle;
    header->addWidget(toggle);
    m_title = new QLabel(this);
    m_title->setFont(UiFont::system(13, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 1);
    root->addLayout(header);

    m_stack = new QStackedLayout;
    m_welcome = buildWelcome();
    m_chat = buildChat();
    m_stack->addWidget(m_welcome);
    m_stack->addWidget(m_chat);
    root->addLayout(m_stack, 1);

    AppNavigationStore* nav = m_stores.navigation;
    connect(nav, &AppNavigationStore::selectionChanged, this, &ChatView::refresh);
    connect(nav, &AppNavigationStore::chatFocusRequestChanged, this, &ChatView::onFocusRequest);
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, this, &ChatView::refresh);
    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, [this](const QString& id) {
        if (id == m_workspaceID)
            refreshTabs();
    });
    connect(m_stores.sessions, &SessionManager::currentSessionChanged, this, [this](const QString& id) {
        if (id == m_workspaceID)
            refreshTabs();
    });
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed)
            refresh();
    });
    refresh();
}

QWidget* ChatView::buildWelcome()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 80);
    column->setSpacing(14);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Welcome to Kavri"), page);
    title->setFont(UiFont::system(22, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = secondaryLabel(
        QStringLiteral("Create a workspace or open a folder to start working with the agent."), 13, page);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(8);
    for (auto [label, action] :
         {std::pair{QStringLiteral("New Workspace…"), m_actions.newWorkspace},
          std::pair{QStringLiteral("Open Workspace…"), m_actions.openWorkspace},
          std::pair{QStringLiteral("Keyboard Shortcuts"), m_actions.showKeyboardShortcuts},
          std::pair{QStringLiteral("Settings"), m_actions.showSettings}}) {
        QPushButton* button = actionButton(label, action, page);
        button->setObjectName(label);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    return page;
}

QWidget* ChatView::buildChat()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 4, 24, 20);
    column->setSpacing(12);
    m_tabs = secondaryLabel(QString(), 12, page);
    m_tabs->setObjectName(QStringLiteral("chatTabs"));
    column->addWidget(m_tabs);
    column->addStretch(1);
    auto* note = secondaryLabel(
        QStringLiteral("The conversation with the agent appears here in a later version."), 13, page);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
    m_composer = new QPlainTextEdit(page);
    m_composer->setObjectName(QStringLiteral("composer"));
    m_composer->setPlaceholderText(
        QStringLiteral("Messages to the agent are sent from here in a later version"));
    m_composer->setFont(UiFont::system(14));
    m_composer->setFixedHeight(88);
    m_composer->setTabChangesFocus(true);
    m_composer->installEventFilter(this);
    FieldStyle::install(m_composer);
    column->addWidget(m_composer);
    return page;
}

bool ChatView::isShowingWelcome() const
{
    return m_stack->currentWidget() == m_welcome;
}

void ChatView::refresh()
{
    const bool collapsed = isSidebarCollapsed(*m_stores.settings);
    for (SidebarToggleButton* toggle : std::as_const(m_toggles))
        toggle->setVisible(collapsed);

    std::optional<Workspace> workspace;
    if (const OptionalWorkspaceNode& selection = m_stores.navigation->selection())
        workspace = m_stores.workspaces->workspaceWithID(selection->workspaceID);
    if (!workspace) {
        m_workspaceID.clear();
        m_title->setText(QStringLiteral("Kavri"));
        m_stack->setCurrentWidget(m_welcome);
        return;
    }
    if (m_workspaceID != workspace->id) {
        m_workspaceID = workspace->id;
        // Showing a workspace for the first time opens its first chat tab.
        m_stores.sessions->currentSession(*workspace);
    }
    m_title->setText(workspace->name);
    m_stack->setCurrentWidget(m_chat);
    refreshTabs();
}

void ChatView::refreshTabs()
{
    if (m_workspaceID.isEmpty())
        return;
    const QList<ChatSession*> sessions = m_stores.sessions->sessions(m_workspaceID);
    const QString current = m_stores.sessions->currentByWorkspace().value(m_workspaceID);
    QStringList titles;
    for (int i = 0; i < sessions.size(); ++i) {
        const QString title = sessions[i]->title().isEmpty() ? QStringLiteral("Chat") : sessions[i]->title();
        titles << (sessions[i]->sessionID() == current ? title + QStringLiteral(" (current)") : title);
    }
    m_tabs->setText(QStringLiteral("Chat tabs:  ") + titles.join(QStringLiteral("  ·  ")));
}

void ChatView::onFocusRequest()
{
    if (m_stores.navigation->activePane() == ActivePane::chat && !isShowingWelcome())
        m_composer->setFocus(Qt::OtherFocusReason);
}

bool ChatView::eventFilter(QObject* watched, QEvent* event)
{
    // Typing into the chat makes it the active pane, as clicking a sidebar row makes the sidebar one.
    if (watched == m_composer && event->type() == QEvent::FocusIn &&
        m_stores.navigation->activePane() != ActivePane::chat)
        m_stores.navigation->setActivePane(ActivePane::chat);
    return QWidget::eventFilter(watched, event);
}
