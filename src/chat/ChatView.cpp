/*
 * Shows the welcome screen or one workspace chat in a stacked layout, picked from the navigation
 * selection and the workspace list whenever either signals a change. refresh notes whether the
 * keyboard is inside the outgoing page, lets showSelectedWorkspace choose, and moves the focus
 * only when the page switched. The chat widget is built on the first selection that resolves to a
 * workspace, reused for later ones and deleted when the welcome returns. Each chat gets the engine
 * link made in the constructor, and drafts, when given, seed a new chat and receive its edits.
 */
#include "chat/ChatView.h"

#include "chat/ChatDrafts.h"
#include "chat/ChatPaneState.h"
#include "chat/SidecarEngineLink.h"
#include "chat/WelcomeActionButton.h"
#include "chat/WorkspaceChatView.h"
#include "chat/WorkspaceWelcomeView.h"
#include "chat/composer/ComposerBox.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/palette/SkillsComposerPalette.h"
#include "chat/tabs/ChatTabsBar.h"
#include "engine/SidecarController.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QStackedLayout>

ChatView::ChatView(const AppStores& stores, const ViewFlag& isPaneResizing, QWidget* parent)
    : ChatView(stores, isPaneResizing, nullptr, parent)
{}

ChatView::ChatView(const AppStores& stores, const ViewFlag& isPaneResizing, ChatDrafts* drafts,
                   QWidget* parent)
    : QWidget(parent), m_stores(stores), m_isPaneResizing(isPaneResizing), m_drafts(drafts),
      m_link(new SidecarEngineLink(*stores.sidecar, this))
{
    setObjectName(QStringLiteral("ChatView"));
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);
    m_welcome = new WorkspaceWelcomeView(m_stores, this);
    connect(m_welcome, &WorkspaceWelcomeView::toggleSidebarRequested, this,
            &ChatView::toggleSidebarRequested);
    connect(m_welcome, &WorkspaceWelcomeView::newWorkspaceRequested, this, &ChatView::newWorkspaceRequested);
    connect(m_welcome, &WorkspaceWelcomeView::openWorkspaceRequested, this,
            &ChatView::openWorkspaceRequested);
    connect(m_welcome, &WorkspaceWelcomeView::settingsRequested, this, &ChatView::settingsRequested);
    connect(m_welcome, &WorkspaceWelcomeView::keyboardShortcutsRequested, this,
            &ChatView::keyboardShortcutsRequested);
    // The welcome is the first widget added, so the stack shows it until refresh picks otherwise.
    m_stack->addWidget(m_welcome);

    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this, &ChatView::refresh);
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, this, &ChatView::refresh);
    // Runs once now so the first page already matches the selection present at construction,
    // before any store signal arrives.
    refresh();
}

bool ChatView::isShowingWelcome() const
{
    return m_stack->currentWidget() == m_welcome;
}

WorkspaceChatView* ChatView::workspaceChat() const
{
    return m_chat;
}

ComposerEdit* ChatView::composer() const
{
    return m_chat ? m_chat->composer() : nullptr;
}

SidebarToggleButton* ChatView::sidebarToggle() const
{
    // Whenever the chat is not the current page, the welcome's toggle is the one the user can see.
    if (m_chat && m_stack->currentWidget() == m_chat)
        return m_chat->tabsBar()->sidebarToggle();
    return m_welcome->sidebarToggle();
}

QWidget* ChatView::firstControl() const
{
    if (m_chat && m_stack->currentWidget() == m_chat)
        return m_chat->composer();
    return m_welcome->newWorkspaceButton();
}

void ChatView::refresh()
{
    // The welcome and the chat replace each other: the keyboard in the one that goes moves on to the
    // first control of the one that comes, never to an unrelated control (nor to nothing).
    QWidget* before = m_stack->currentWidget();
    QWidget* focused = window()->focusWidget();
    // True when the focus is the outgoing page itself or any widget inside it, e.g. the composer
    // inside the chat; focus elsewhere in the window is left alone.
    const bool focusGoes = before && focused && (focused == before || before->isAncestorOf(focused));
    showSelectedWorkspace();
    // Moving from one workspace to another keeps the same chat page, so the focus stays where it
    // was.
    if (focusGoes && m_stack->currentWidget() != before) {
        if (QWidget* first = firstControl())
            first->setFocus(Qt::OtherFocusReason);
    }
}

void ChatView::showSelectedWorkspace()
{
    std::optional<Workspace> workspace;
    // No selection, or a selection whose workspace is no longer in the store, both leave workspace
    // empty and lead to the welcome.
    if (const OptionalWorkspaceNode& selection = m_stores.navigation->selection())
        workspace = m_stores.workspaces->workspaceWithID(selection->workspaceID);
    if (!workspace) {
        m_stack->setCurrentWidget(m_welcome);
        // The next chat starts afresh.
        delete m_chat;
        // Deleting m_chat above leaves the QPointer null, so the next resolved selection builds a
        // new chat; stored drafts are cleared as well, so that chat starts empty.
        if (m_drafts)
            m_drafts->clear();
        return;
    }
    if (m_chat) {
        m_chat->setWorkspace(*workspace);
        // The draft carries over to the workspace now shown: it is that chat's draft from here on.
        if (m_drafts)
            m_drafts->setDraft(workspace->id, m_chat->state().draft());
    } else {
        m_chat = new WorkspaceChatView(*workspace, m_stores, m_isPaneResizing, *m_link, this);
        connect(m_chat, &WorkspaceChatView::toggleSidebarRequested, this, &ChatView::toggleSidebarRequested);
        connect(m_chat, &WorkspaceChatView::settingsRequested, this, &ChatView::settingsRequested);
        // The link goes before the chat when this view goes; a palette asking then gets no answer.
        const QPointer<ChatEngineLink> link = m_link;
        m_chat->setPalette(std::make_unique<SkillsComposerPalette>(
            [link](const QString& cwd, QObject* context, SkillsPaletteSource::SkillsCallback callback) {
                if (link)
                    link->listSkills(cwd, context, std::move(callback));
            }));
        if (m_drafts) {
            // Seeded before the draftChanged connection below exists, so this seeding is not
            // written back to the drafts.
            m_chat->state().setDraft(m_drafts->draft(workspace->id));
            WorkspaceChatView* chat = m_chat;
            // The workspace ID is read when the signal fires, so after setWorkspace the draft is
            // filed under the newly shown workspace; the connection's context is the drafts
            // object, so it ends when that object is destroyed.
            connect(&chat->state(), &ChatPaneState::draftChanged, m_drafts, [drafts = m_drafts.data(), chat] {
                drafts->setDraft(chat->workspace().id, chat->state().draft());
            });
        }
        m_stack->addWidget(m_chat);
    }
    m_stack->setCurrentWidget(m_chat);
}
