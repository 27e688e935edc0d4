#pragma once

#include "engine/ChatSession.h"
#include "transcript/TranscriptRows.h"
#include "transcript/scroll/TranscriptPinModel.h"
#include "transcript/scroll/TranscriptScrollTypes.h"
#include "transcript/scroll/TranscriptSpacerAnimation.h"
#include "transcript/scroll/TranscriptViewAnchor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ScrollToBottomButton;
class TranscriptAheadBuilder;
class TranscriptContentView;
class TranscriptRowFactory;
class TranscriptScrollArea;
class ViewFlag;

// The transcript of a workspace's current chat: its messages as rows (tool runs grouped), the
// empty-state line, the "Thinking"/"Stopping" line, the pin spacer and the floating scroll-to-latest
// button, inside the transcript's scroll container.
//
// The items are those of a virtual column: only the rows near what is shown exist, the rest are
// heights, and a row far behind is released (what must outlive it is kept by item id in
// TranscriptKeptState) and built again when the user comes back. A built row is updated in place; the
// row of a reply still streaming is never released. The pane holds the session, the sync and its
// chrome (empty-state line, activity line, button); TranscriptRows keeps the items and their rows,
// TranscriptViewAnchor holds the view still while heights change, TranscriptAheadBuilder builds rows
// ahead of the view when idle and TranscriptSpacerAnimation moves the pin's spacer. The session's
// signals only mark what changed,
// and one sync() pass per event-loop turn applies it (changes to messages, such as a streamed reply's
// deltas, at most one pass per 60 Hz frame), in this order: items by id; the rows the band
// needs; the scroll container (which measures only when the identities say so); row tops, tail and
// viewport into the pin model; the model's change handlers; again when the handlers changed the
// container's inputs or the band moved onto rows not built yet. A delta therefore costs the same
// whatever the length of the chat. sync() never re-enters itself.
class TranscriptPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptPane)

public:
    // `factory` makes the rows (the transcript's own rows when none); `reduceMotion` is asked before
    // each animation; `isPaneResizing` (optional) is true while a pane divider is dragged.
    TranscriptPane(std::function<bool()> reduceMotion,
                   std::shared_ptr<TranscriptRowFactory> factory = nullptr,
                   const ViewFlag* isPaneResizing = nullptr, QWidget* parent = nullptr);
    ~TranscriptPane() override;

    // The session to show, chosen by the chat (which calls this on every change of the current tab);
    // none shows nothing.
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

    // A long transcript takes its items in a slice per event-loop turn: the ones at its end at once,
    // then the older ones, inserted above (at their estimated heights) in steps that leave the view
    // where it was. True until the last item is in.
    bool isBuildingRows() const;
    // Up to this many items, all are taken in at once.
    static constexpr int incrementalBuildThreshold = TranscriptRows::incrementalBuildThreshold;
    // Rows ahead of what is shown (both ways, up to this many viewport heights) are built a slice per
    // idle turn, so that a step of the view finds its rows built. True while some are still to build.
    static constexpr int aheadViewports = TranscriptViewAnchor::aheadViewports;
    bool isBuildingAhead() const;

    // While the pin's spacer grows or shrinks to its height.
    bool isAnimatingSpacer() const { return m_spacer.isRunning(); }

    TranscriptScrollArea* scrollArea() const { return m_area; }
    TranscriptContentView* content() const { return m_content; }
    ScrollToBottomButton* scrollToLatestButton() const { return m_button; }
    const TranscriptPinModel& pinModel() const { return m_pin; }
    const QList<TranscriptItem>& items() const { return m_rows.items(); }
    // The row widget of an item (message id or group's first id), or nullptr when it has none now.
    QWidget* rowForID(const QUuid& id) const;
    // What released rows leave behind for their next build.
    const TranscriptKeptState& keptState() const { return m_rows.keptState(); }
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
    // As scheduleSync, for a change to a message: at most one pass per frame.
    void scheduleFrameSync();
    void runPass();
    void attachSession(ChatSession* session);
    void followBand();
    void refreshChrome();
    TranscriptScrollInputs buildInputs();
    InputsKey inputsKey();
    void runHandlers();
    void applyMetrics(const TranscriptScrollMetrics& metrics);
    void updateButton();
    int effectiveWidth() const;
    bool paneResizing() const;
    bool reduceMotion() const { return m_reduceMotion && m_reduceMotion(); }

    std::function<bool()> m_reduceMotion;
    std::shared_ptr<TranscriptRowFactory> m_factory;
    QPointer<const ViewFlag> m_isPaneResizing;
    QPointer<ChatSession> m_session;
    QString m_sessionID;
    QList<QMetaObject::Connection> m_sessionConnections;

    TranscriptScrollArea* m_area = nullptr;
    TranscriptContentView* m_content = nullptr;
    ScrollToBottomButton* m_button = nullptr;

    TranscriptPinModel m_pin;
    TranscriptSpacerAnimation m_spacer;
    TranscriptRows m_rows;
    std::optional<TranscriptViewAnchor> m_anchor;
    TranscriptAheadBuilder* m_ahead = nullptr;
    bool m_resetPending = false;
    // The pin was armed after a session was shown and before its first pass: it is that session's.
    bool m_armedForShownSession = false;
    bool m_handlersSeeded = false;
    int m_rowGeneration = 0;
    std::optional<int> m_stableWidth;

    std::optional<TranscriptScrollMetrics> m_pendingMetrics;
    QTimer m_syncTimer;       // the one timer between a session's change and the pass that shows it
    QElapsedTimer m_lastPass; // when the last pass ended
    bool m_syncing = false;
    bool m_syncAgain = false;
};
