#pragma once

#include "app/AppController.h"
#include "engine/AppStores.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ChatDrafts;
class ChatView;
class FilePreview;
class KeyboardShortcutsPanel;
class NewWorkspaceSheet;
class OverlayHost;
class PreviewEditController;
class QMessageBox;
class QTimer;
class SettingsView;
class SidebarSettingsPopover;
class SidebarView;
class SignInWelcomeView;
class ThreePaneSplitView;
class ViewFlag;
class WorkspaceDialogs;

// The root of the main window: the screen switch. It shows the background while the account is still
// loading, the settings, the sign-in screen, or the three panes (sidebar, chat, preview), and carries
// what appears over them: the account popover and the keyboard shortcuts panel. The commands and their
// rules live in its AppController, the dialogs they open over the window in its WorkspaceDialogs.
//
// The panes are created afresh whenever the window returns to them from the settings or the sign-in
// screen; the preview settles its unsaved edits before they go. Nothing here outlives the window's
// content.
//
// The application's window opens `afterFirstFrame`: its first frame is the background alone, on screen
// as soon as the window is, and the panes are made after it a pane per turn of the event loop, so input
// that comes meanwhile is answered between them instead of after all of them and their first paint.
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
    // How long a window that is shown but not painted (opened minimised, on another desktop) holds
    // its content back.
    static constexpr int firstFrameWaitMs = 100;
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
    bool isKeyboardShortcutsPresented() const { return m_shortcutsLayer != nullptr; }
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
    SidebarSettingsPopover* accountPopover() const { return m_popover; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab walk the shown screen in reading order (FocusChain).
    bool focusNextPrevChild(bool next) override;

private:
    Mode wantedMode() const;
    void updateContent();
    void buildContent(Mode mode);
    void discardContent();
    void showContent();
    void releaseFirstFrame();
    void continueOpening();
    void discardOpening();
    SidebarView* makeSidebar();
    ChatView* makeChat();
    FilePreview* makePreview();
    void placePanes(SidebarView* sidebar, ChatView* chat, FilePreview* preview);
    void setSettingsPresented(bool presented);
    void updateAccountPopover();
    // Takes the overlay away; when the focus was inside it, the focus goes back to where it was
    // before the overlay came (or into the screen), so the screen's own keys work again.
    void dismissOverlay(OverlayHost* layer, const QPointer<QWidget>& focusBefore);
    void focusIntoContent();

    AppStores m_stores;
    AppController* m_controller;
    ViewFlag* m_isPaneResizing;
    ViewFlag* m_isSettingsPopoverOpen;
    bool m_isSettingsPresented = false;
    // Set while the first frame is awaited; the first panes after it are made in steps.
    bool m_awaitingFirstFrame = false;
    bool m_opensInSteps = false;
    // The panes made so far while the first panes are made in steps, not shown yet.
    struct PanesUnderway
    {
        QPointer<SidebarView> sidebar;
        QPointer<ChatView> chat;
        QPointer<FilePreview> preview;
    };
    std::optional<PanesUnderway> m_panesUnderway;
    // Placed and shown, but held back from painting until their turn, first to last.
    QList<QPointer<QWidget>> m_panesHeldBack;
    QTimer* m_openingStep = nullptr;
    Mode m_mode = Mode::loading;

    QWidget* m_content = nullptr;
    ThreePaneSplitView* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    ChatView* m_chat = nullptr;
    // Outlives the chat pane, which is made afresh each time the panes come back.
    ChatDrafts* m_chatDrafts;
    FilePreview* m_preview = nullptr;
    SettingsView* m_settings = nullptr;
    SignInWelcomeView* m_signIn = nullptr;

    OverlayHost* m_popoverLayer = nullptr;
    SidebarSettingsPopover* m_popover = nullptr;
    OverlayHost* m_shortcutsLayer = nullptr;
    QPointer<QWidget> m_focusBeforePopover;
    QPointer<QWidget> m_focusBeforeShortcuts;
    std::unique_ptr<WorkspaceDialogs> m_dialogs;
};
