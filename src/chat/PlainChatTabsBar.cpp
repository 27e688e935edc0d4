/*
 * Keeps a one-row strip in step with the stores for one workspace. Session-list and
 * current-session changes for that workspace, and the sidebar-collapsed setting, all run refresh,
 * which rewrites the toggle's visibility, the name and the joined tab titles. followCurrentTitle,
 * called from each refresh, keeps at most one titleChanged connection, to the current session, so
 * its title updates live. A press anywhere on the strip calls the activate callback.
 */
#include "chat/PlainChatTabsBar.h"

#include "components/SidebarToggleButton.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

PlainChatTabsBar::PlainChatTabsBar(const AppStores& stores, std::function<void()> onToggleSidebar,
                                   std::function<void()> onActivate, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_onActivate(std::move(onActivate))
{
    setObjectName(QStringLiteral("chatTabsBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_toggle = new SidebarToggleButton(true, std::move(onToggleSidebar), this);
    row->addWidget(m_toggle);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(UiFont::system(13, QFont::DemiBold));
    row->addWidget(m_name);
    m_tabs = new QLabel(this);
    m_tabs->setObjectName(QStringLiteral("chatTabs"));
    m_tabs->setTextFormat(Qt::PlainText);
    m_tabs->setFont(UiFont::system(12));
    TextStyle::setForegroundLevel(m_tabs, AppPalette::ForegroundLevel::secondary);
    row->addWidget(m_tabs, 1);

    // Session signals carry a workspace ID; changes to other workspaces are ignored.
    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            refresh();
    });
    connect(m_stores.sessions, &SessionManager::currentSessionChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            refresh();
    });
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed)
            refresh();
    });
}

void PlainChatTabsBar::setWorkspace(const Workspace& workspace)
{
    m_workspace = workspace;
    refresh();
}

QString PlainChatTabsBar::tabsText() const
{
    return m_tabs->text();
}

void PlainChatTabsBar::refresh()
{
    // An unset setting counts as not collapsed, so the toggle stays hidden.
    m_toggle->setVisible(m_stores.settings->flag(SettingsKeys::layoutSidebarCollapsed).value_or(false));
    m_name->setText(m_workspace.name);
    const QString current = m_stores.sessions->currentByWorkspace().value(m_workspace.id);
    QStringList titles;
    // For sessions titled A and B with B current, the text reads "A   [B]", with three spaces
    // between titles.
    for (ChatSession* session : m_stores.sessions->sessions(m_workspace.id))
        titles << (session->sessionID() == current ? QStringLiteral("[%1]").arg(session->title()) : session->title());
    m_tabs->setText(titles.join(QStringLiteral("   ")));
    followCurrentTitle();
}

void PlainChatTabsBar::followCurrentTitle()
{
    // The current tab's title changes with its first message; the others cannot change while unseen.
    ChatSession* current = m_stores.sessions->sessionWithID(m_stores.sessions->currentByWorkspace().value(m_workspace.id));
    // Also skips reconnecting when the current session is unchanged, as it is on most refreshes.
    if (current == m_titled)
        return;
    // Drops only this strip's connections to the old session's titleChanged.
    if (m_titled)
        disconnect(m_titled, &ChatSession::titleChanged, this, nullptr);
    m_titled = current;
    if (current)
        connect(current, &ChatSession::titleChanged, this, &PlainChatTabsBar::refresh);
}

void PlainChatTabsBar::mousePressEvent(QMouseEvent* event)
{
    if (m_onActivate)
        m_onActivate();
    // Accepted so the press does not go on to the parent.
    event->accept();
}
