#pragma once

#include "components/VirtualColumn.h"
#include "transcript/TranscriptContentSignature.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptKeptState.h"
#include "transcript/TranscriptRowEvents.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <memory>
#include <span>

class ChatSession;
class TranscriptContentView;
class TranscriptRowFactory;

// The transcript's items and their rows, kept in step with a session's messages: the items made from
// the messages (tool runs grouped), the keys the virtual column holds for them, the rows it asks for
// (made and updated by the factory), the content signature of what is taken in, and what a released
// row leaves behind. It is the column's client.
//
// The owner marks what changed (markStale, markMessageChanged, markTurnChanged) and calls update()
// from its pass: a change that keeps the items updates the rows in place, any other rebuilds the
// items. A long transcript takes in its end at once and its older items a slice per event-loop turn,
// inserted above; each slice ends with olderItemsTaken(), after which the owner runs a pass.
class TranscriptRows final : public QObject, public VirtualColumn::Client
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptRows)

public:
    // Up to this many items, all are taken in at once.
    static constexpr int incrementalBuildThreshold = 60;

    explicit TranscriptRows(std::shared_ptr<TranscriptRowFactory> factory, QObject* parent = nullptr);
    ~TranscriptRows() override;

    // The view whose column holds the rows; set once, before any other call.
    void setContent(TranscriptContentView* content);

    // The session whose messages are shown (none: no items). Stops taking in older items; the items
    // are stale until the next update().
    void setSession(ChatSession* session);
    // Forgets what released rows left behind (another chat is shown).
    void clearKeptState() { m_kept.clear(); }

    // Until update() makes the items again, nothing is built or measured.
    void markStale();
    bool isStale() const { return m_stale; }
    void markMessageChanged(int messageIndex) { m_dirtyMessages.insert(messageIndex); }
    void markTurnChanged() { m_turnChanged = true; }
    // Brings the items and the built rows up to the session's messages.
    void update();

    // True until the last older item is taken in.
    bool isTakingInOlderItems() const { return m_olderEnd > 0; }

    const QList<TranscriptItem>& items() const { return m_items; }
    const TranscriptContentSignature& signature() const { return m_signature; }
    const TranscriptKeptState& keptState() const { return m_kept; }
    // The digest of the last message's content as last taken in (TranscriptIdentity::textDigest).
    size_t lastContentHash() const { return m_lastContentHash; }
    // The column index of an item (message id or group's first id), or -1.
    int columnIndex(const QUuid& id) const;
    // The row widget of an item, or nullptr when it has none now.
    QWidget* rowForID(const QUuid& id) const;

    // The column's client.
    QWidget* buildRow(int index) override;
    int estimateHeight(int index, int width) const override;
    bool keepsRow(int index) const override;
    void releasingRow(int index, QWidget* row) override;
    bool recycleRow(int index, QWidget* row) override;

    // Message rows let go of, kept (hidden) to become the rows of the next messages the view reaches:
    // dragging the scroll bar's thumb down a long chat lands on new rows at every step, and updating a
    // row in place costs a fraction of making one. At most this many; those not taken within
    // `spareRowRestMs` are deleted.
    static constexpr int maxSpareRows = 16;
    static constexpr int spareRowRestMs = 500;
    int spareRowCount() const { return int(m_spareRows.size()); }

Q_SIGNALS:
    // Something the owner's next pass must apply.
    void passNeeded();
    // A row's height changed on its own (a block added, a card opened).
    void rowHeightChanged();
    // A group is about to change its expansion: its header should keep its place on screen.
    void layoutPreservationRequested(const QUuid& groupID);
    // A slice of older items went into the column, above what is shown.
    void olderItemsTaken();
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);

private:
    void rebuild();
    void dropSpareRows();
    // A spare row made the row of `message`, or nullptr when none can show it.
    QWidget* reuseSpareRow(const ChatMessage& message, bool isStreaming);
    void takeInOlderItems();
    QWidget* makeRow(int itemIndex);
    // Brings a built row up to its messages; `changedMessage`: the one message appended or changed
    // (-1: any may have).
    void refreshItemRow(int itemIndex, int changedMessage = -1);
    std::span<const ChatMessage> runOf(const TranscriptItem& item) const;
    bool isStreamingMessage(int messageIndex) const;
    static VirtualColumn::Key keyOf(const TranscriptItem& item);

    std::shared_ptr<TranscriptRowFactory> m_factory;
    TranscriptContentView* m_content = nullptr;
    QPointer<ChatSession> m_session;

    TranscriptContentSignature m_signature;
    QList<TranscriptItem> m_items;
    QVector<int> m_itemOfMessage;
    QSet<int> m_dirtyMessages;
    int m_knownCount = 0;
    bool m_stale = true;
    bool m_turnChanged = false;
    size_t m_lastContentHash = 0;
    // The items before m_olderEnd are not in the column yet: column index + m_olderEnd = item index.
    int m_olderEnd = 0;
    QTimer m_olderTimer;
    TranscriptKeptState m_kept;
    QList<QPointer<QWidget>> m_spareRows;
    QTimer m_spareTimer;
    // Every row's signals reach the pane through here, connected once.
    TranscriptRowEvents m_events;
};
