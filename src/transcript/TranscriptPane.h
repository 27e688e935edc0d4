#pragma once

#include "engine/ChatSession.h"
#include "stores/Workspace.h"
#include "transcript/TranscriptContentSignature.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptPinModel.h"
#include "transcript/TranscriptScrollTypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ScrollToBottomButton;
class SessionManager;
class TranscriptContentView;
class TranscriptRowFactory;
class TranscriptScrollArea;
class ViewFlag;

// The transcript of a workspace's current chat: its messages as rows (tool runs grouped), the
// empty-state line, the "Thinking"/"Stopping" line, the pin spacer and the floating scroll-to-latest
// button, inside the transcript's scroll container.
//
// Rows live as long as their item and are updated in place; the session's signals only mark what
// changed, and one sync() pass per event-loop turn applies it, in this order: rows by id; the scroll
// container (which measures only when the identities say so); row tops, tail and viewport into the
// pin model; the model's change handlers; again when the handlers changed the container's inputs.
// A delta therefore costs the same whatever the length of the chat. sync() never re-enters itself.
class TranscriptPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptPane)

public:
    // `sessions` (optional) lets setWorkspace follow a workspace's current tab; `factory` makes the
    // rows (the transcript's own rows when none); `reduceMotion` is asked before each animation;
    // `isPaneResizing` (optional) is true while a pane divider is dragged.
    TranscriptPane(SessionManager* sessions, std::function<bool()> reduceMotion,
                   std::shared_ptr<TranscriptRowFactory> factory = nullptr, const ViewFlag* isPaneResizing = nullptr,
                   QWidget* parent = nullptr);
    ~TranscriptPane() override;

    // The workspace whose current chat is shown, followed through the session manager; none shows
    // nothing.
    void setWorkspace(const std::optional<Workspace>& workspace);
    // Or the session to show, chosen by the caller (who then calls this on every tab change).
    void setSession(ChatSession* session);
    ChatSession* session() const { return m_session; }

    // The submit step, just before the message goes to the engine: stop the user's pause of
    // following, and arm the pin of the user message appended next (armPinForSubmit does both).
    void resumeAutoScroll();
    void armPinForNextUserMessage();
    void armPinForSubmit();
    // The scroll-to-latest button's action.
    void scrollToLatest();

    // Runs the pending pass now (tests, and callers that need geometry at once).
    void sync();

    // A long transcript gets its rows a slice per event-loop turn: the ones at its end at once, then
    // the older ones, hidden and measured, inserted above in one step that leaves the view where it
    // was. Those stay hidden until the view comes near them. True until the last row is inserted.
    bool isBuildingRows() const;
    // Up to this many items, all rows are built at once.
    static constexpr int incrementalBuildThreshold = 60;

    TranscriptScrollArea* scrollArea() const { return m_area; }
    TranscriptContentView* content() const { return m_content; }
    ScrollToBottomButton* scrollToLatestButton() const { return m_button; }
    const TranscriptPinModel& pinModel() const { return m_pin; }
    const QList<TranscriptItem>& items() const { return m_items; }
    // The row widget of an item (message id or group's first id), or nullptr.
    QWidget* rowForID(const QUuid& id) const { return m_rowByID.value(id); }
    std::optional<int> rowTop(const QUuid& id) const;
    QString contentIdentity() const;
    QString emptyStateText() const;
    // The activity line's text, or empty when there is none.
    QString activityText() const;

Q_SIGNALS:
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);
    // A click on empty space in the transcript: the composer should take the focus.
    void activateComposer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct InputsKey
    {
        QString content;
        QString layout;
        int token = 0;
        int preservationToken = 0;
        std::optional<int> pinnedOffset;
        bool maintains = true;
        friend bool operator==(const InputsKey&, const InputsKey&) = default;
    };

    void scheduleSync();
    void runPass();
    void resolveSession();
    void attachSession(ChatSession* session);
    void applyMessageChanges();
    void rebuildRows();
    void createRowForItem(int itemIndex);
    QWidget* makeRow(int itemIndex);
    QWidget* reuseOrMakeRow(int itemIndex);
    void cancelIncrementalBuild();
    void continueBuild();
    void buildOlderRows();
    void insertOlderRows();
    void showHiddenRows();
    void showSomeHiddenRows();
    // The rows the last rebuild did not reuse: hidden at once, deleted a slice per turn (a long chat has tens of
    // thousands, and deleting them together froze the window for over a second).
    void retireReusableRows();
    void deleteSomeRetiredRows();
    void refreshItemRow(int itemIndex);
    bool isStreamingMessage(int index) const;
    void refreshChrome();
    TranscriptScrollInputs buildInputs();
    InputsKey inputsKey();
    void runHandlers();
    void applyMetrics(const TranscriptScrollMetrics& metrics);
    void startSpacerAnimation();
    void updateButton();
    int effectiveWidth() const;
    bool paneResizing() const;
    bool reduceMotion() const { return m_reduceMotion && m_reduceMotion(); }

    SessionManager* m_sessions = nullptr;
    std::function<bool()> m_reduceMotion;
    std::shared_ptr<TranscriptRowFactory> m_factory;
    QPointer<const ViewFlag> m_isPaneResizing;
    std::optional<Workspace> m_workspace;
    QPointer<ChatSession> m_session;
    QString m_sessionID;
    QList<QMetaObject::Connection> m_sessionConnections;

    TranscriptScrollArea* m_area = nullptr;
    TranscriptContentView* m_content = nullptr;
    ScrollToBottomButton* m_button = nullptr;

    TranscriptPinModel m_pin;
    TranscriptContentSignature m_signature;
    QList<TranscriptItem> m_items;
    QVector<int> m_itemOfMessage;
    QHash<QUuid, QWidget*> m_rowByID;
    QSet<int> m_dirtyMessages;
    int m_knownCount = 0;
    bool m_itemsStale = true;
    bool m_turnChanged = false;
    bool m_resetPending = false;
    bool m_handlersSeeded = false;
    int m_rowGeneration = 0;
    size_t m_lastContentHash = 0;
    std::optional<int> m_stableWidth;

    // What the handlers last saw.
    std::optional<QUuid> m_seenLastID;
    size_t m_seenLastContent = 0;
    std::optional<int> m_seenPinnedOffset;
    double m_seenContentBelow = 0;
    double m_seenViewportHeight = 0;
    double m_seenScrollOffset = 0;
    bool m_seenTurnActive = false;

    std::optional<TranscriptScrollMetrics> m_pendingMetrics;
    QTimer m_syncTimer;
    bool m_syncing = false;
    bool m_syncAgain = false;
    QVariantAnimation m_spacerAnimation;

    // The incremental build: items [0, m_olderEnd) get their rows later, top-down from m_nextOlder,
    // into m_olderRows (hidden, measured at m_olderColumn up to m_olderMeasured, -1 when stale).
    // Rows of the previous list that may still be reused wait in m_reusable. Once inserted, the rows
    // still hidden (m_hiddenRows, in display order) are shown when the view comes near them.
    int m_olderEnd = 0;
    int m_nextOlder = 0;
    QList<QWidget*> m_olderRows;
    QVector<int> m_olderHeights;
    QHash<QWidget*, int> m_olderIndex;
    int m_olderColumn = -1;
    int m_olderMeasured = 0;
    QHash<QUuid, QWidget*> m_reusable;
    QHash<QUuid, TranscriptItem::Kind> m_reusableKinds;
    // Plain pointers: a guard per row cost more than the insertion itself on a 20,000-row chat. Rows
    // leave the document only in a rebuild, which empties this list first, and each is looked up
    // in the document before it is shown.
    QVector<QWidget*> m_hiddenRows;
    // A row above which rows were just inserted, with its top before: the pass moves the offset by
    // the difference so the view holds still.
    QPointer<QWidget> m_keepInPlaceRow;
    int m_keepInPlaceTop = 0;
    int m_olderNextTop = 0;
    QTimer m_buildTimer;
    QTimer m_showTimer;
    // Children of the document until deleted; the document and this list end together.
    QVector<QWidget*> m_retiredRows;
    QTimer m_retireTimer;
    // When a message last changed or arrived: far rows are shown only in the quiet after it.
    QElapsedTimer m_lastMessageChange;
};
