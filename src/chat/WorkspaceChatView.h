#pragma once

#include "chat/ChatPaneState.h"
#include "engine/AppStores.h"
#include "engine/ChatHistoryEntry.h"
#include "engine/ChatMessage.h"
#include "engine/ChatModel.h"
#include "stores/Workspace.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChatEngineLink;
class ChatHistoryPanel;
class ChatSession;
class ChatTurnActions;
class ComposerBox;
class ComposerEdit;
class ComposerNotice;
class ComposerPalette;
class EscapeKeyMonitor;
class OverlayHost;
class ModelPickerPanel;
class OverlayTransition;
class ChatTabsBar;
class QKeyEvent;
class QShortcut;
class QVBoxLayout;
class TranscriptPane;
class ViewFlag;
struct ComposerNoticeModel;

// The chat of one workspace: the tab strip, the transcript of the current tab and the composer with
// its notice, model picker and send/stop button. One instance serves every workspace the user selects
// in turn (setWorkspace): the draft, the panel flags and the palette carry over, only what depends on
// the workspace follows it. All pane state lives in a ChatPaneState; the turns go through
// ChatTurnActions. The current session is never kept as the truth: every action asks the session
// manager for the workspace's current one.
//
// Reacts to: another pane becoming active (the composer loses the focus, picker and palette close),
// the composer's focus (makes the chat the active pane; losing it closes the palette), a new workspace
// (fresh palette sources, saved chats listed once), chat focus requests (focus the composer while the
// chat is active), the engine connecting (palette sources reload) and the current turn ending (the
// composer takes the focus; in hosted mode with a ready account the balance is refreshed).
class WorkspaceChatView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceChatView)

public:
    using URLOpener = std::function<void(const QUrl&)>;

    WorkspaceChatView(const Workspace& workspace, const AppStores& stores, const ViewFlag& isPaneResizing,
                      ChatEngineLink& link, QWidget* parent = nullptr);
    ~WorkspaceChatView() override;

    const Workspace& workspace() const { return m_workspace; }
    void setWorkspace(const Workspace& workspace);

    ChatPaneState& state() { return m_state; }
    ChatTurnActions& turnActions() const { return *m_actions; }
    ComposerPalette& palette() const { return *m_palette; }
    // Replaces the "/" palette (the chat starts with one that never opens).
    void setPalette(std::unique_ptr<ComposerPalette> palette);
    TranscriptPane* transcript() const { return m_transcript; }
    ChatTabsBar* tabsBar() const { return m_tabsBar; }
    ComposerBox* composerBox() const { return m_box; }
    ComposerEdit* composer() const;
    ComposerNotice* noticeView() const { return m_notice; }
    ModelPickerPanel* modelPicker() const { return m_picker; }
    // The recent-chats panel while it is open.
    ChatHistoryPanel* historyPanel() const { return m_historyPanel; }
    // Saved chats being read before they open in a tab.
    bool isOpeningHistoryEntry() const;
    // Opens the account page; tests replace the browser.
    void setURLOpener(URLOpener opener) { m_openURL = std::move(opener); }

    // The current session's model, and choosing one: sets it on the current session only and stores
    // it as the default of new sessions.
    ChatModel selectedModel() const;
    void selectModel(const ChatModel& model);
    std::optional<ComposerNoticeModel> composerNotice() const;

    // The Escape chain: closes the palette, else the model picker, else the recent-chats panel, else
    // stops a running turn. True when it did something.
    bool handleEscape();
    void toggleModelPicker();
    void closeModelPicker() { m_state.setModelPickerOpen(false); }
    void closeHistory() { m_state.setHistoryOpen(false); }
    void openHistoryEntry(const ChatHistoryEntry& entry);
    void activateChat();
    void chatColumnTapped();
    void focusComposer();
    void openAddCredits();
    void switchToOwnKeys();
    // Send while ready, stop while a turn runs (the send button and Ctrl+Return).
    void sendButtonAction();

Q_SIGNALS:
    void toggleSidebarRequested();
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TranscriptPane* createTranscriptArea();
    QWidget* buildComposerArea();
    void wireComposerKeys();
    void configureForWorkspace();
    void followCurrentSession();
    void updateTurnRunning();
    void refreshComposer();
    void refreshNotice();
    void syncPickerOpen();
    void syncHistoryOpen();
    void placeHistory();
    void finishOpeningHistoryEntry();
    void placePicker();
    void onActivePaneChanged();
    void onComposerFocusChanged();
    void onEngineStateChanged();
    void handleReturnKey(Qt::KeyboardModifiers modifiers);
    // Up, Down, Tab and Escape in the composer, while the palette or an overlay wants them; false
    // leaves the key to the field.
    bool handleComposerKey(QKeyEvent* key);
    void acceptPaletteEntry();

    Workspace m_workspace;
    AppStores m_stores;
    const ViewFlag& m_isPaneResizing;
    // Owned by the chat pane, which may delete it before this view: a gone link is a disconnected one.
    QPointer<ChatEngineLink> m_link;
    ChatPaneState m_state;
    std::unique_ptr<ComposerPalette> m_palette;
    ChatTurnActions* m_actions = nullptr;
    URLOpener m_openURL;

    ChatTabsBar* m_tabsBar = nullptr;
    TranscriptPane* m_transcript = nullptr;
    QVBoxLayout* m_composerColumn = nullptr;
    QWidget* m_palettePanel = nullptr;
    EscapeKeyMonitor* m_escapeMonitor = nullptr;
    ComposerNotice* m_notice = nullptr;
    // A paste was refused as too long; the notice says so until the text changes.
    bool m_pasteRefused = false;
    ComposerBox* m_box = nullptr;
    ModelPickerPanel* m_picker = nullptr;
    OverlayTransition* m_pickerTransition = nullptr;
    QList<QShortcut*> m_sendShortcuts;
    OverlayHost* m_historyScrim = nullptr;
    ChatHistoryPanel* m_historyPanel = nullptr;
    OverlayTransition* m_historyTransition = nullptr;

    QPointer<ChatSession> m_session;
    bool m_turnRunning = false;
    bool m_syncingDraft = false;
    bool m_closing = false;
};
