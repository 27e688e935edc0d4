#include "transcript/TranscriptRows.h"

#include "engine/ChatSession.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/PasteboardCopy.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptIdentity.h"
#include "transcript/TranscriptRowFactory.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace {

// The share of an event-loop turn taking in older items may use to make their keys; putting them into
// the column (their estimated heights, their index) takes about as long again.
constexpr qint64 kOlderSliceNs = 1'500'000;

} // namespace

TranscriptRows::TranscriptRows(std::shared_ptr<TranscriptRowFactory> factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory))
{
    m_olderTimer.setObjectName(QStringLiteral("TranscriptRows older items"));
    m_olderTimer.setSingleShot(true);
    m_olderTimer.setInterval(0);
    connect(&m_olderTimer, &QTimer::timeout, this, &TranscriptRows::takeInOlderItems);
    m_spareTimer.setObjectName(QStringLiteral("TranscriptRows spare rows"));
    m_spareTimer.setSingleShot(true);
    m_spareTimer.setInterval(spareRowRestMs);
    connect(&m_spareTimer, &QTimer::timeout, this, &TranscriptRows::dropSpareRows);
    connect(&m_events, &TranscriptRowEvents::approveToolCall, this, &TranscriptRows::approveToolCall);
    connect(&m_events, &TranscriptRowEvents::denyToolCall, this, &TranscriptRows::denyToolCall);
    connect(&m_events, &TranscriptRowEvents::copyWholeReply, this, [this](const QUuid& id, bool display) {
        if (!m_session)
            return;
        for (const ChatMessage& message : m_session->messages()) {
            if (message.id == id) {
                PasteboardCopy::copy(display
                                         ? AssistantMarkdownResponse::displayMarkdownForCopy(message.content)
                                         : message.content);
                return;
            }
        }
    });
    connect(&m_events, &TranscriptRowEvents::rowHeightChanged, this, [this](QWidget* row) {
        const int index = m_content ? m_content->column().indexOfRow(row) : -1;
        if (index >= 0) {
            m_content->column().itemChanged(index);
            Q_EMIT rowHeightChanged();
        }
    });
    connect(&m_events, &TranscriptRowEvents::layoutPreservationRequested, this, [this](QWidget* row) {
        const int index = m_content ? m_content->column().indexOfRow(row) : -1;
        if (index >= 0)
            Q_EMIT layoutPreservationRequested(m_items.at(index + m_olderEnd).id);
    });
}

TranscriptRows::~TranscriptRows() = default;

void TranscriptRows::setContent(TranscriptContentView* content)
{
    m_content = content;
}

void TranscriptRows::setSession(ChatSession* session)
{
    // Items still being taken in belong to the session that goes: the next update rebuilds.
    m_olderTimer.stop();
    m_session = session;
    dropSpareRows();
    markStale();
}

void TranscriptRows::markStale()
{
    // Until the next pass makes the items again, the column's indices may point past the messages:
    // nothing is built or measured meanwhile (a resize in between only moves what is there).
    m_stale = true;
    m_content->column().setFrozen(true);
}

void TranscriptRows::update()
{
    if (!m_session) {
        if (!m_items.isEmpty() || m_stale)
            rebuild();
        return;
    }
    const QList<ChatMessage>& messages = m_session->messages();
    if (m_stale || messages.size() < m_knownCount) {
        rebuild();
        return;
    }
    const int lastIndex = int(messages.size()) - 1;
    QList<int> dirty = m_dirtyMessages.values();
    m_dirtyMessages.clear();
    std::sort(dirty.begin(), dirty.end());
    for (int index : std::as_const(dirty)) {
        if (index < 0 || index >= m_knownCount)
            continue;
        const TranscriptItem& item = m_items.at(m_itemOfMessage.at(index));
        if (TranscriptItem::isToolMessage(messages.at(index)) !=
            (item.kind == TranscriptItem::Kind::toolGroup)) {
            rebuild();
            return;
        }
        if (m_itemOfMessage.at(index) >= m_olderEnd)
            m_signature.set(index, messages.at(index));
        refreshItemRow(m_itemOfMessage.at(index), index);
        if (index == lastIndex)
            m_lastContentHash = TranscriptIdentity::textDigest(messages.at(index).content);
    }
    const int previousLast = m_knownCount - 1;
    for (int index = m_knownCount; index < messages.size(); ++index) {
        const qsizetype before = m_items.size();
        TranscriptItem::append(m_items, messages, index);
        m_itemOfMessage.append(int(m_items.size()) - 1);
        m_signature.set(index, messages.at(index));
        if (m_items.size() > before)
            m_content->column().insertItems(m_content->rowCount(), {keyOf(m_items.last())});
        else
            refreshItemRow(int(m_items.size()) - 1, index);
    }
    const bool appended = messages.size() > m_knownCount;
    m_knownCount = int(messages.size());
    if (appended) {
        m_lastContentHash = TranscriptIdentity::textDigest(messages.last().content);
        // The message before the new one is no longer the streaming one.
        if (previousLast >= 0)
            refreshItemRow(m_itemOfMessage.at(previousLast), previousLast);
    }
    if (m_turnChanged && lastIndex >= 0)
        refreshItemRow(m_itemOfMessage.at(lastIndex), lastIndex);
    m_turnChanged = false;
}

VirtualColumn::Key TranscriptRows::keyOf(const TranscriptItem& item)
{
    // The kind is part of the key: a message that becomes a group (or back) gets a new row.
    QByteArray key = item.id.toRfc4122();
    key.append(item.kind == TranscriptItem::Kind::toolGroup ? 'g' : 'm');
    return key;
}

int TranscriptRows::columnIndex(const QUuid& id) const
{
    const VirtualColumn& column = m_content->column();
    QByteArray key = id.toRfc4122();
    key.append('m');
    const int index = column.indexOf(key);
    if (index >= 0)
        return index;
    key.back() = 'g';
    return column.indexOf(key);
}

QWidget* TranscriptRows::rowForID(const QUuid& id) const
{
    const int index = columnIndex(id);
    return index < 0 ? nullptr : m_content->column().row(index);
}

void TranscriptRows::rebuild()
{
    m_olderTimer.stop();
    m_stale = false;
    m_content->column().setFrozen(false);
    m_turnChanged = false;
    m_dirtyMessages.clear();
    const QList<ChatMessage> messages = m_session ? m_session->messages() : QList<ChatMessage>();
    m_items = TranscriptItem::build(messages);
    m_itemOfMessage.clear();
    m_itemOfMessage.resize(messages.size());
    for (int i = 0; i < m_items.size(); ++i) {
        const TranscriptItem& item = m_items.at(i);
        for (int m = item.first; m < item.first + item.count; ++m)
            m_itemOfMessage[m] = i;
    }
    m_knownCount = int(messages.size());
    m_lastContentHash = messages.isEmpty() ? 0 : TranscriptIdentity::textDigest(messages.last().content);

    // A long transcript takes in its end first, the older items over the next turns.
    const int count = int(m_items.size());
    m_olderEnd = count > incrementalBuildThreshold ? count - incrementalBuildThreshold : 0;
    QVector<VirtualColumn::Key> keys;
    keys.reserve(count - m_olderEnd);
    for (int i = m_olderEnd; i < count; ++i)
        keys.append(keyOf(m_items.at(i)));
    // Rows of items that stay are kept (a group keeps its look) and brought up to date; the others go
    // to the column's deleter, a slice per turn.
    VirtualColumn& column = m_content->column();
    column.setItems(keys);
    for (int i = m_olderEnd; i < count; ++i) {
        if (column.row(i - m_olderEnd))
            refreshItemRow(i);
    }
    // The older messages join the content identity as their items are taken in.
    m_signature.reset(messages, m_olderEnd < count ? m_items.at(m_olderEnd).first : int(messages.size()));
    if (m_olderEnd > 0) {
        column.reserve(count);
        m_olderTimer.start();
    }
}

void TranscriptRows::takeInOlderItems()
{
    // The items were made from messages that changed since (a reset, another session): the pass
    // that follows rebuilds and starts again.
    if (m_stale || !m_session || m_olderEnd > m_items.size() ||
        (m_olderEnd > 0 && m_items.at(m_olderEnd - 1).first + m_items.at(m_olderEnd - 1).count >
                               m_session->messages().size())) {
        markStale();
        Q_EMIT passNeeded();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QList<ChatMessage>& messages = m_session->messages();
    QVector<VirtualColumn::Key> keys;
    int from = m_olderEnd;
    // Nearest the end first, so a slice cut short leaves the column contiguous.
    while (from > 0 && (keys.isEmpty() || clock.nsecsElapsed() < kOlderSliceNs)) {
        --from;
        const TranscriptItem& item = m_items.at(from);
        for (int m = item.first; m < item.first + item.count; ++m)
            m_signature.set(m, messages.at(m));
        keys.prepend(keyOf(item));
    }
    m_olderEnd = from;
    // Inserted above the anchor: the pass that follows keeps the view where it is.
    m_content->column().insertItems(0, keys);
    if (m_olderEnd > 0)
        m_olderTimer.start();
    Q_EMIT olderItemsTaken();
}

QWidget* TranscriptRows::buildRow(int index)
{
    return makeRow(index + m_olderEnd);
}

int TranscriptRows::estimateHeight(int index, int width) const
{
    const TranscriptItem& item = m_items.at(index + m_olderEnd);
    const QList<ChatMessage>& messages = m_session->messages();
    if (item.kind == TranscriptItem::Kind::message)
        return m_factory->estimateMessageRow(messages.at(item.first), width);
    const std::optional<ToolActivityGroupState> kept = m_kept.group(item.id);
    const std::span<const ChatMessage> run = runOf(item);
    const bool expanded = kept ? kept->isExpanded() : ToolActivityGroupState::needsAttention(run);
    return m_factory->estimateToolGroup(run, expanded, width);
}

bool TranscriptRows::keepsRow(int index) const
{
    const TranscriptItem& item = m_items.at(index + m_olderEnd);
    return item.kind == TranscriptItem::Kind::message && isStreamingMessage(item.first);
}

void TranscriptRows::releasingRow(int index, QWidget* row)
{
    // The column still holds the row's item at `index` (the items may already have been made anew).
    const QUuid itemID = QUuid::fromRfc4122(QByteArrayView(m_content->column().key(index)).first(16));
    m_kept.keepSelections(row, itemID);
}

bool TranscriptRows::recycleRow(int index, QWidget* row)
{
    if (m_spareRows.size() >= maxSpareRows)
        return false;
    // A row holding the keyboard's focus goes the usual way, which moves the focus out of it first; one
    // with a selection leaves it kept for its item, and another item must not show it.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == row || row->isAncestorOf(focus)))
        return false;
    const QUuid itemID = QUuid::fromRfc4122(QByteArrayView(m_content->column().key(index)).first(16));
    if (m_kept.hasSelections(itemID) || !m_factory->canReuseRow(row))
        return false;
    row->hide();
    m_spareRows.append(row);
    m_spareTimer.start();
    return true;
}

QWidget* TranscriptRows::reuseSpareRow(const ChatMessage& message, bool isStreaming)
{
    for (qsizetype i = m_spareRows.size() - 1; i >= 0; --i) {
        QWidget* row = m_spareRows.at(i);
        if (row && m_factory->reuseMessageRow(row, message, isStreaming)) {
            m_spareRows.removeAt(i);
            return row;
        }
    }
    return nullptr;
}

void TranscriptRows::dropSpareRows()
{
    m_spareTimer.stop();
    for (const QPointer<QWidget>& row : std::exchange(m_spareRows, {}))
        if (row)
            m_content->column().deleter().retire(row);
}

QWidget* TranscriptRows::makeRow(int itemIndex)
{
    const TranscriptItem& item = m_items.at(itemIndex);
    const QList<ChatMessage>& messages = m_session->messages();
    const QUuid itemID = item.id;
    if (item.kind == TranscriptItem::Kind::message) {
        const ChatMessage& message = messages.at(item.first);
        const bool streaming = isStreamingMessage(item.first);
        QWidget* row = reuseSpareRow(message, streaming);
        if (!row)
            row = m_factory->createMessageRow(message, streaming, m_events, m_content);
        m_kept.keepCopyFeedback(row, messages.at(item.first).id);
        m_kept.restoreSelections(row, itemID);
        return row;
    }
    QWidget* group = m_factory->createToolGroup(runOf(item), m_events, m_kept, m_content);
    m_kept.restoreSelections(group, itemID);
    return group;
}

std::span<const ChatMessage> TranscriptRows::runOf(const TranscriptItem& item) const
{
    // The session's own list, not a copy: a run is read for the call only.
    return std::span<const ChatMessage>(m_session->messages().constData() + item.first,
                                        std::size_t(item.count));
}

void TranscriptRows::refreshItemRow(int itemIndex, int changedMessage)
{
    if (itemIndex < m_olderEnd)
        return;
    const int index = itemIndex - m_olderEnd;
    const TranscriptItem& item = m_items.at(itemIndex);
    VirtualColumn& column = m_content->column();
    if (QWidget* row = column.row(index)) {
        const QList<ChatMessage>& messages = m_session->messages();
        if (item.kind == TranscriptItem::Kind::message) {
            const bool streaming = isStreamingMessage(item.first);
            m_factory->updateMessageRow(row, messages.at(item.first), streaming);
            // Copy buttons come when a reply is finished.
            if (!streaming)
                m_kept.keepCopyFeedback(row, messages.at(item.first).id);
        } else {
            m_factory->updateToolGroup(row, runOf(item),
                                       changedMessage < 0 ? -1 : changedMessage - item.first);
        }
    }
    column.itemChanged(index);
}

bool TranscriptRows::isStreamingMessage(int messageIndex) const
{
    if (!m_session || m_session->turnStatus() != ChatTurnStatus::streaming)
        return false;
    const QList<ChatMessage>& messages = m_session->messages();
    return messageIndex == messages.size() - 1 &&
           messages.at(messageIndex).role == ChatMessage::Role::assistant;
}
