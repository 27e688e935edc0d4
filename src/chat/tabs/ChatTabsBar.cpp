/*
 * Builds the tab bar: a sidebar toggle group shown only while the sidebar is collapsed, the
 * scrolling strip of tabs ending in the new-chat button, and the history button. refresh rebuilds
 * the strip from the session manager's list for the current workspace. It reuses a tab while its
 * id still maps to the same session object. It runs on session-list or current-session signals for
 * this workspace and on the collapsed-sidebar setting. relayoutTabs then gives every tab the width
 * ChatTabsGeometry computes and re-measures the strip.
 */
#include "chat/tabs/ChatTabsBar.h"

#include "chat/ChatPaneState.h"
#include "chat/history/HistoryButton.h"
#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabStrip.h"
#include "chat/tabs/NewChatButton.h"
#include "components/SidebarToggleButton.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "theme/AppPalette.h"

#include <QHBoxLayout>
#include <QPainter>

ChatTabsBar::ChatTabsBar(const AppStores& stores, ChatPaneState& state, std::function<void()> onActivate,
                         std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_state(state), m_onActivate(std::move(onActivate))
{
    setObjectName(QStringLiteral("ChatTabsBar"));
    // The strip is one pixel shorter than the bar, leaving the bottom row for the border
    // paintEvent draws.
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, historyTrailing, 0);
    row->setSpacing(0);

    m_toggleGroup = new QWidget(this);
    auto* toggleRow = new QHBoxLayout(m_toggleGroup);
    toggleRow->setContentsMargins(collapsedLead, 0, toggleGap, 0);
    toggleRow->setSpacing(0);
    m_toggle = new SidebarToggleButton(true, std::move(onToggleSidebar), m_toggleGroup);
    toggleRow->addWidget(m_toggle);
    row->addWidget(m_toggleGroup);

    m_strip = new ChatTabStrip(this);
    m_strip->setFixedHeight(barHeight - 1);
    row->addWidget(m_strip, 1);
    m_newChat = new NewChatButton(this);
    // The new-chat button is only created here; refresh moves it into the strip's row after the
    // tabs.
    connect(m_newChat, &QAbstractButton::clicked, this, &ChatTabsBar::newChat);

    m_history = new HistoryButton(this);
    row->addWidget(m_history);
    connect(m_history, &QAbstractButton::clicked, this,
            [this] { m_state.setHistoryOpen(!m_state.isHistoryOpen()); });
    connect(&m_state, &ChatPaneState::isHistoryOpenChanged, this,
            [this] { m_history->setOpen(m_state.isHistoryOpen()); });
    // Starts the history button in step with the pane state.
    m_history->setOpen(m_state.isHistoryOpen());

    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, [this](const QString& id) {
        // These signals carry a workspace id; changes for other workspaces are ignored.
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
    // A strip resize changes the room for tabs, so widths are recomputed.
    connect(m_strip, &ChatTabStrip::resized, this, &ChatTabsBar::relayoutTabs);
    refresh();
}

void ChatTabsBar::setWorkspace(const Workspace& workspace)
{
    // A workspace with the same id keeps its tabs; refresh runs in both cases.
    const bool changed = workspace.id != m_workspace.id;
    m_workspace = workspace;
    if (changed) {
        // Another workspace's tabs are other sessions: none of these widgets can be reused.
        for (ChatTab* tab : std::as_const(m_order))
            tab->deleteLater();
        m_order.clear();
        m_tabs.clear();
    }
    refresh();
}

void ChatTabsBar::selectTab(const QString& sessionID)
{
    m_stores.sessions->selectSession(sessionID, m_workspace);
    if (m_onActivate)
        m_onActivate();
}

void ChatTabsBar::closeTab(const QString& sessionID)
{
    const ChatTab* closing = m_tabs.value(sessionID);
    // Read before closing, while the tab is still in the map.
    const bool hadFocus = closing && closing->hasFocus();
    m_stores.sessions->closeSession(sessionID, m_workspace);
    // A tab closed from the keyboard hands the focus to the tab shown now, so the next Delete or arrow
    // goes on in the strip rather than wherever the focus chain happened to put it.
    if (!hadFocus)
        return;
    // The first tab that is active at this point takes the focus; if none is, the focus stays
    // where it went.
    for (ChatTab* tab : std::as_const(m_order)) {
        if (tab->isActive()) {
            tab->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void ChatTabsBar::newChat()
{
    m_stores.sessions->newSession(m_workspace);
    if (m_onActivate)
        m_onActivate();
}

QList<ChatTab*> ChatTabsBar::tabs() const
{
    return m_order;
}

bool ChatTabsBar::atLeading() const
{
    return m_strip->edges().atLeading;
}

bool ChatTabsBar::atTrailing() const
{
    return m_strip->edges().atTrailing;
}

bool ChatTabsBar::sidebarCollapsed() const
{
    return m_stores.settings->value(StoredSettings::sidebarCollapsed);
}

void ChatTabsBar::refresh()
{
    const bool collapsed = sidebarCollapsed();
    m_toggleGroup->setVisible(collapsed);
    m_strip->setLeadingInset(int(ChatTabsGeometry::leadingInset(collapsed)));

    // An empty workspace id means no tabs at all.
    const QList<ChatSession*> sessions =
        m_workspace.id.isEmpty() ? QList<ChatSession*>() : m_stores.sessions->sessions(m_workspace.id);
    QHash<QString, ChatTab*> kept;
    QList<ChatTab*> order;
    for (ChatSession* session : sessions) {
        const QString id = session->sessionID();
        // take removes each reused tab from m_tabs, so what is left afterwards are tabs whose
        // sessions are gone.
        ChatTab* tab = m_tabs.take(id);
        // The same id with a different session object gets a new tab, because a tab keeps its own
        // session pointer.
        if (!tab || tab->session() != session) {
            if (tab)
                tab->deleteLater();
            tab = new ChatTab(
                session, [this, id] { selectTab(id); }, [this, id] { closeTab(id); }, m_strip->widget());
        }
        kept.insert(id, tab);
        order.append(tab);
    }
    // A closed tab may be the one whose close button is being clicked: it goes once the click is over.
    for (ChatTab* gone : std::as_const(m_tabs)) {
        gone->hide();
        m_strip->row()->removeWidget(gone);
        gone->deleteLater();
    }
    m_tabs = kept;
    m_order = order;

    QHBoxLayout* row = m_strip->row();
    // Empties the row's layout items (tabs, spacing, button); deleting a widget's layout item
    // leaves the widget itself alive.
    while (row->count() > 0)
        delete row->takeAt(0);
    for (ChatTab* tab : std::as_const(m_order)) {
        row->addWidget(tab);
        tab->show();
    }
    row->addSpacing(newChatLead);
    row->addWidget(m_newChat);
    // Moves the button into the strip's content widget; setParent hides a widget, hence the show
    // below.
    m_newChat->setParent(m_strip->widget());
    m_newChat->show();

    const std::optional<QString> current =
        m_workspace.id.isEmpty() ? std::nullopt : m_stores.sessions->currentSessionID(m_workspace);
    for (ChatTab* tab : std::as_const(m_order))
        tab->setActive(current && tab->session() && tab->session()->sessionID() == *current);
    relayoutTabs();
}

void ChatTabsBar::relayoutTabs()
{
    // One width for every tab, from the strip width, the collapsed state and the tab count,
    // rounded to whole pixels below.
    m_tabWidth = ChatTabsGeometry::tabWidth(m_strip->width(), sidebarCollapsed(), int(m_order.size()));
    for (ChatTab* tab : std::as_const(m_order))
        tab->setTabWidth(qRound(m_tabWidth));
    // Activating the row and adjusting the content now gives it its new size before updateEdges
    // measures it.
    m_strip->row()->activate();
    m_strip->widget()->adjustSize();
    m_strip->updateEdges();
}

void ChatTabsBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::background().resolve(this));
    // A 1-pixel bottom border at 60 % opacity, below the strip.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppPalette::border().resolve(this, 0.6));
}
