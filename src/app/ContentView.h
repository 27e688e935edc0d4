#pragma once

#include "stores/AppStores.h"
#include "components/AppActions.h"
#include "components/KavriCommandContexts.h"
#include "stores/SelectionRepair.h"

#include "app/Pane.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class ChatDrafts;
class ChatView;
class FilePreview;
class KeyboardShortcutsPanel;
class ThreePaneSplitView;
class NewWorkspaceSheet;
class QMessageBox;
class SettingsView;
class SidebarSettingsPopover;
class SidebarView;
class SignInWelcomeView;
class ViewFlag;
struct Workspace;

// The root of the main window. It decides what the window shows (the background while the account is
// still loading, the settings, the sign-in screen, or the three panes), carries the account popover,
// the keyboard shortcuts overlay, the new-workspace sheet and the "Could Not Open Workspace" alert,
// runs the workspace and chat commands, has the selection repaired when the workspaces or their trees
// change, and publishes the command context the menus read.
//
// The panes are created afresh whenever the window returns to them from the settings or the sign-in
// screen. Nothing here outlives the window's content.
class ContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    enum class Mode
    {
        loading,
        settings,
        signIn,
        panes
    };

    // A failed open, shown in an alert until dismissed.
    struct WorkspaceActionError
    {
        QUuid id;
        QString title;
        QString message;
    };

    explicit ContentView(const AppStores& stores, QWidget* parent = nullptr);
    ~ContentView() override;

    // What the menus read; rebuilt on every call.
    KavriAppCommandContext appCommandContext();
    // The preview's context while the preview pane is shown, else nothing.
    std::optional<KavriPreviewCommandContext> previewCommandContext() const;
    // Whether a shown pane holds edits that closing now would lose.
    bool hasUnsavedEdits() const;

    // Operations (the menus, the panes and the popover call these).
    void showSettings();
    void setKeyboardShortcutsPresented(bool presented);
    void presentNewWorkspaceSheet();
    void openWorkspace();
    void toggleSidebar();
    void refreshWorkspace();
    void newChat();
    void closeCurrentChat();
    void selectAdjacentChat(int offset);
    std::optional<QString> createWorkspace(const QString& name, const QUrl& parent);
    QUrl newWorkspaceParent() const;
    void selectWorkspace(const Workspace& workspace);

    // Derived state.
    bool isSignInGated() const;
    std::optional<Workspace> selectedWorkspace() const;
    int openSessionCount(const Workspace& workspace) const;

    // View state, for the window and for tests.
    Mode mode() const { return m_mode; }
    bool isKeyboardShortcutsPresented() const;
    bool isNewWorkspacePresented() const;
    bool isSettingsPresented() const { return m_isSettingsPresented; }
    ViewFlag& isSettingsPopoverOpen() const { return *m_isSettingsPopoverOpen; }
    ViewFlag& isPaneResizing() const { return *m_isPaneResizing; }
    const std::optional<WorkspaceActionError>& workspaceError() const { return m_workspaceError; }

    ThreePaneSplitView* splitView() const { return m_split; }
    SidebarView* sidebarPane() const { return m_sidebar; }
    ChatView* chatPane() const { return m_chat; }
    FilePreview* previewPane() const { return m_preview; }
    SettingsView* settingsView() const { return m_settings; }
    SignInWelcomeView* signInView() const { return m_signIn; }
    SidebarSettingsPopover* accountPopover() const { return m_popover; }
    KeyboardShortcutsPanel* keyboardShortcutsPanel() const;
    NewWorkspaceSheet* newWorkspaceSheet() const;
    QMessageBox* workspaceAlert() const;

Q_SIGNALS:
    // Something the published contexts depend on may have changed.
    void commandContextChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Mode wantedMode() const;
    void updateContent();
    void buildContent(Mode mode);
    void detachFromStores(QObject* root);
    void setSettingsPresented(bool presented);
    void setWorkspaceError(const std::optional<WorkspaceActionError>& error);
    void updateAccountPopover();
    void layoutOverlays();
    void installFolderChooser();
    AppActions paneActions();
    void setActivePaneChat();
    bool sidebarCollapsed() const;

    AppStores m_stores;
    SelectionRepair m_selectionRepair;
    ViewFlag* m_isPaneResizing;
    ViewFlag* m_isSettingsPopoverOpen;
    bool m_isSettingsPresented = false;
    bool m_appeared = false;
    Mode m_mode = Mode::loading;
    std::optional<WorkspaceActionError> m_workspaceError;
    QStringList m_lastWorkspaceIDs;

    QWidget* m_content = nullptr;
    // The panes while the three panes are shown, as the root sees them.
    std::vector<std::unique_ptr<Pane>> m_panes;
    Pane* m_previewPane = nullptr;
    ThreePaneSplitView* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    ChatView* m_chat = nullptr;
    // Outlives the chat pane, which is made afresh each time the panes come back.
    ChatDrafts* m_chatDrafts;
    FilePreview* m_preview = nullptr;
    SettingsView* m_settings = nullptr;
    SignInWelcomeView* m_signIn = nullptr;

    QWidget* m_popoverLayer = nullptr;
    SidebarSettingsPopover* m_popover = nullptr;
    QWidget* m_shortcutsLayer = nullptr;
    QPointer<NewWorkspaceSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
};
