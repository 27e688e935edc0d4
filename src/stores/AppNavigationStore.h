#pragma once

#include "stores/ActivePane.h"
#include "stores/WorkspaceNode.h"

#include <QObject>

// What is selected and which pane has the keyboard focus. Assigning a value always stores it but
// notifies only when it differs; `selection` compares by location, so re-selecting the same place
// with another workspace id replaces the node silently.
class AppNavigationStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNavigationStore)
    Q_PROPERTY(ActivePane activePane READ activePane WRITE setActivePane NOTIFY activePaneChanged)
    Q_PROPERTY(
        int chatFocusRequest READ chatFocusRequest WRITE setChatFocusRequest NOTIFY chatFocusRequestChanged)

public:
    explicit AppNavigationStore(QObject* parent = nullptr);

    const OptionalWorkspaceNode& selection() const { return m_selection; }
    void setSelection(const OptionalWorkspaceNode& selection);

    ActivePane activePane() const { return m_activePane; }
    void setActivePane(ActivePane pane);

    int chatFocusRequest() const { return m_chatFocusRequest; }
    void setChatFocusRequest(int value);

    // Selects a file or folder inside a workspace and moves the focus to the preview pane. The caller
    // has checked that the location lies inside the workspace and exists.
    void showInPreview(const QString& workspaceID, const QUrl& url);

Q_SIGNALS:
    void selectionChanged();
    void activePaneChanged();
    void chatFocusRequestChanged();

private:
    OptionalWorkspaceNode m_selection;
    ActivePane m_activePane = ActivePane::chat;
    int m_chatFocusRequest = 0;
};
