#pragma once

#include "app/AppController.h"
#include "engine/AppStores.h"

#include <QWidget>

#include <memory>
#include <optional>

class ChatDrafts;
class ChatView;
class ContentOverlays;
class DesktopKeys;
class FocusPath;
class FilePreview;
class KeyboardShortcutsPanel;
class NewWorkspaceSheet;
class PaneFactory;
class PreviewEditController;
class QMessageBox;
class SettingsView;
class SidebarSettingsPopover;
class SidebarView;
class SignInWelcomeView;
class StagedOpening;
class ThreePaneSplitView;
class ViewFlag;
class WorkspaceDialogs;

// The root of the main window: the screen switch. It shows the background while the account is still
// loading, the settings, the sign-in screen, or the three panes (sidebar, chat, preview), and carries
// what appears over them (ContentOverlays: the account popover and the keyboard shortcuts panel). The
// commands and their rules live in its AppController, the dialogs they open over the window in its
// WorkspaceDialogs.
//
// The panes are created afresh whenever the window returns to them from the settings or the sign-in
// screen; the preview settles its unsaved edits before they go. Nothing here outlives the window's
// content.
//
// The application's window opens `afterFirstFrame`: its first frame is the background alone, and the
// panes are made and painted after it a pane per turn of the event loop (StagedOpening).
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

    enum class Opening
    {
        atOnce,
        afterFirstFrame
    };

    explicit ContentView(const AppStores& stores, Opening opening = Opening::atOnce,
                         QWidget* parent = nullptr);
    ~ContentView() override;

    AppController& controller() const { return *m_controller; }

    // The shown file's edit controller while the preview pane is shown, else none.
    PreviewEditController* previewEditController() const;
    // Whether the shown preview holds edits that closing now would lose, a save under way included.
    bool hasUnsavedEdits() const;

    // What only a screen can do (the controller asks for these, the panes and the popover too).
    void showSettings();
    void setKeyboardShortcutsPresented(bool presented);
    void presentNewWorkspaceSheet();

    // View state, for the window and for tests.
    Mode mode() const { return m_mode; }
    bool isKeyboardShortcutsPresented() const;
    // Moves the keyboard focus to the next (previous) control of the shown screen in reading order;
    // Tab and Shift+Tab do this anywhere in the window outside an overlay.
    bool moveFocus(bool next);
    bool isNewWorkspacePresented() const { return newWorkspaceSheet() != nullptr; }
    bool isSettingsPresented() const { return m_isSettingsPresented; }
    ViewFlag& isSettingsPopoverOpen() const { return *m_isSettingsPopoverOpen; }
    ViewFlag& isPaneResizing() const { return *m_isPaneResizing; }

    ThreePaneSplitView* splitView() const { return m_split; }
    SidebarView* sidebarPane() const { return m_sidebar; }
    ChatView* chatPane() const { return m_chat; }
    FilePreview* previewPane() const { return m_preview; }
    SettingsView* settingsView() const { return m_settings; }
    SignInWelcomeView* signInView() const { return m_signIn; }
    SidebarSettingsPopover* accountPopover() const;
    KeyboardShortcutsPanel* keyboardShortcutsPanel() const;
    NewWorkspaceSheet* newWorkspaceSheet() const;
    QMessageBox* workspaceAlert() const;

Q_SIGNALS:
    // The preview pane was made or went (previewPane()).
    void previewPaneChanged();
    // Opening `afterFirstFrame`: the first frame is on screen (or the wait for it is over).
    void firstFrameShown();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift+Tab walk the shown screen in reading order (FocusChain).
    bool focusNextPrevChild(bool next) override;

private:
    Mode wantedMode() const;
    void updateContent();
    void buildContent(Mode mode);
    void discardContent();
    void showContent();
    void showOpenedPanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview);
    void placePanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview);
    void setSettingsPresented(bool presented);
    void focusIntoContent();
    void keepFocusAcrossSidebarToggle();
    void rememberFocusBeforeSettings();
    // Whether a control had the focus before the settings and has it again.
    bool restoreFocusAfterSettings();
    // The chat's first control takes the focus unless a control of the content has it.
    void focusFirstControl();

    AppStores m_stores;
    AppController* m_controller;
    ViewFlag* m_isPaneResizing;
    ViewFlag* m_isSettingsPopoverOpen;
    // Outlives the chat pane, which is made afresh each time the panes come back.
    ChatDrafts* m_chatDrafts;
    std::unique_ptr<PaneFactory> m_panes;
    StagedOpening* m_opening;
    ContentOverlays* m_overlays;
    DesktopKeys* m_desktopKeys;
    bool m_isSettingsPresented = false;
    // Where the focus was when the settings opened, until the panes are back.
    std::unique_ptr<FocusPath> m_focusBeforeSettings;
    Mode m_mode = Mode::loading;

    QWidget* m_content = nullptr;
    ThreePaneSplitView* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    ChatView* m_chat = nullptr;
    FilePreview* m_preview = nullptr;
    SettingsView* m_settings = nullptr;
    SignInWelcomeView* m_signIn = nullptr;
    std::unique_ptr<WorkspaceDialogs> m_dialogs;
};
