/*
 * Holds the selection, the focused pane and the chat focus request. Each setter compares the new
 * value first and then stores it.
 */
#include "stores/AppNavigationStore.h"

#include "platform/StandardPath.h"

AppNavigationStore::AppNavigationStore(QObject* parent) : QObject(parent) {}

void AppNavigationStore::setSelection(const OptionalWorkspaceNode& selection)
{
    // The value is always assigned, even when it compares equal, so a node that differs only by
    // workspace id still replaces the old one.
    const bool changed = m_selection != selection;
    m_selection = selection;
    if (changed)
        Q_EMIT selectionChanged();
}

void AppNavigationStore::setActivePane(ActivePane pane)
{
    const bool changed = m_activePane != pane;
    m_activePane = pane;
    if (changed)
        Q_EMIT activePaneChanged();
}

void AppNavigationStore::setChatFocusRequest(int value)
{
    const bool changed = m_chatFocusRequest != value;
    m_chatFocusRequest = value;
    if (changed)
        Q_EMIT chatFocusRequestChanged();
}

void AppNavigationStore::showInPreview(const QString& workspaceID, const QUrl& url)
{
    // The URL is standardized so that two spellings of one place compare equal. The selection is
    // set before the focus moves to the preview pane.
    setSelection(WorkspaceNode{workspaceID, StandardPath::standardizedUrl(url)});
    setActivePane(ActivePane::preview);
}
