#include "transcript/TranscriptPane.h"

#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/ScrollToBottomButton.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptIdentity.h"
#include "transcript/TranscriptRowFactory.h"
#include "transcript/TranscriptRowWidgets.h"
#include "transcript/TranscriptScrollArea.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <cmath>

namespace {

constexpr int kMaxPassesPerSync = 4;
constexpr int kButtonGap = 12;
// The share of an event-loop turn the incremental build may take.
constexpr qint64 kBuildSliceNs = 2'500'000;
// Rows built at once when a long transcript is shown: at least this many screens of its end.
constexpr int kScreensBuiltAtOnce = 1;
constexpr qint64 kShowSliceNs = 3'000'000;
constexpr qint64 kRetireSliceNs = 3'000'000;
// Far rows are shown only once the messages have not changed for this long: a streamed delta never
// shares its turn with that idle work.
constexpr int kShowQuietMs = 150;

} // namespace

TranscriptPane::TranscriptPane(SessionManager* sessions, std::function<bool()> reduceMotion,
                               std::shared_ptr<TranscriptRowFactory> factory, const ViewFlag* isPaneResizing,
                               QWidget* parent)
    : QWidget(parent)
    , m_sessions(sessions)
    , m_reduceMotion(std::move(reduceMotion))
    , m_factory(factory ? std::move(factory) : std::make_shared<TranscriptRowWidgets>())
    , m_isPaneResizing(isPaneResizing)
{
    m_pin.setOffsetLookup([this](const QUuid& id) -> std::optional<double> {
        const std::optional<int> top = rowTop(id);
        return top ? std::optional<double>(*top) : std::nullopt;
    });
    m_pin.setHeightLookup([this](const QUuid& id) -> std::optional<double> {
        QWidget* row = m_rowByID.value(id);
        const std::optional<int> height = row ? m_content->rowHeight(row) : std::nullopt;
        return height ? std::optional<double>(*height) : std::nullopt;
    });

    m_area = new TranscriptScrollArea({}, this);
    m_area->setReduceMotionSource([this] { return this->reduceMotion(); });
    m_content = new TranscriptContentView;
    m_area->setDocument(m_content, [this](int width) { return m_content->fittingHeight(width); });
    m_area->setLayoutHandler([this] { m_content->arrange(); });
    // Rows kept hidden far from the view are shown as the view comes near, before it paints.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptPane::showHiddenRows);
    m_content->onRowResized = [this] {
        ++m_rowGeneration;
        scheduleSync();
    };
    m_content->onEmptySpaceClicked = [this] { Q_EMIT activateComposer(); };

    m_button = new ScrollToBottomButton(this);
    connect(m_button, &QAbstractButton::clicked, this, &TranscriptPane::scrollToLatest);

    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(0);
    connect(&m_syncTimer, &QTimer::timeout, this, &TranscriptPane::sync);
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &TranscriptPane::continueBuild);
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(0);
    connect(&m_showTimer, &QTimer::timeout, this, &TranscriptPane::showSomeHiddenRows);
    m_retireTimer.setSingleShot(true);
    m_retireTimer.setInterval(0);
    connect(&m_retireTimer, &QTimer::timeout, this, &TranscriptPane::deleteSomeRetiredRows);

    m_spacerAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_spacerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_pin.pinnedMessageID)
            return;
        m_pin.setFrozenPinnedSpacerHeight(value.toDouble());
        scheduleSync();
    });

    if (m_sessions) {
        connect(m_sessions, &SessionManager::currentSessionChanged, this, [this](const QString& workspaceID) {
            if (m_workspace && m_workspace->id == workspaceID)
                QMetaObject::invokeMethod(this, &TranscriptPane::resolveSession, Qt::QueuedConnection);
        });
    }
    if (m_isPaneResizing)
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &TranscriptPane::scheduleSync);
}

TranscriptPane::~TranscriptPane()
{
    m_spacerAnimation.stop();
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
}

void TranscriptPane::setWorkspace(const std::optional<Workspace>& workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    resolveSession();
}

void TranscriptPane::setSession(ChatSession* session)
{
    m_workspace.reset();
    if (session == m_session && session)
        return;
    attachSession(session);
}

void TranscriptPane::resolveSession()
{
    if (!m_workspace)
        return;
    ChatSession* session = m_sessions ? m_sessions->currentSession(*m_workspace) : nullptr;
    if (session == m_session && session)
        return;
    attachSession(session);
}

void TranscriptPane::attachSession(ChatSession* session)
{
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    // Rows still being made belong to the items of the session that goes: the next sync rebuilds.
    cancelIncrementalBuild();
    m_session = session;
    if (!m_handlersSeeded && session) {
        // The change handlers react to changes, not to what the first session already holds.
        m_handlersSeeded = true;
        const QList<ChatMessage>& messages = session->messages();
        if (!messages.isEmpty()) {
            m_seenLastID = messages.last().id;
            m_seenLastContent = qHash(messages.last().content);
        }
        m_seenTurnActive = session->turnStatus() != ChatTurnStatus::ready;
    }
    const QString id = session ? session->sessionID() : QString();
    if (id != m_sessionID || !session) {
        m_sessionID = id;
        m_resetPending = true;
    }
    m_itemsStale = true;
    if (session) {
        m_sessionConnections << connect(session, &ChatSession::messagesReset, this, [this] {
            m_itemsStale = true;
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::messageAppended, this, [this] {
            m_lastMessageChange.start();
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::messageChanged, this, [this](int index) {
            m_lastMessageChange.start();
            m_dirtyMessages.insert(index);
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::turnStatusChanged, this, [this] {
            m_turnChanged = true;
            scheduleSync();
        });
        m_sessionConnections << connect(session, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_workspace)
                        resolveSession();
                    else if (!m_session)
                        attachSession(nullptr);
                },
                Qt::QueuedConnection);
        });
    }
    scheduleSync();
}

void TranscriptPane::resumeAutoScroll()
{
    m_pin.userPausedTranscriptAutoScroll = false;
    scheduleSync();
}

void TranscriptPane::armPinForNextUserMessage()
{
    m_pin.pendingPinUserMessage = true;
    scheduleSync();
}

void TranscriptPane::armPinForSubmit()
{
    m_pin.armForSubmit();
    scheduleSync();
}

void TranscriptPane::scrollToLatest()
{
    m_spacerAnimation.stop();
    m_pin.scrollToLatest(m_session && !m_session->messages().isEmpty());
    scheduleSync();
}

void TranscriptPane::scheduleSync()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void TranscriptPane::sync()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncTimer.stop();
    m_syncing = true;
    for (int pass = 0; pass < kMaxPassesPerSync; ++pass) {
        m_syncAgain = false;
        const InputsKey before = inputsKey();
        runPass();
        if (inputsKey() != before)
            m_syncAgain = true;
        if (!m_syncAgain)
            break;
    }
    m_syncing = false;
    // Still moving after the last pass (an animation frame, a late report): finish on the next turn.
    if (m_syncAgain)
        m_syncTimer.start();
    updateButton();
    showHiddenRows();
}

void TranscriptPane::runPass()
{
    applyMessageChanges();
    refreshChrome();
    m_content->setSpacerHeight(int(std::lround(m_pin.spacerHeight())));
    m_content->setAlignTop(m_pin.pinnedMessageID.has_value());
    m_content->setEffectiveWidth(effectiveWidth());

    m_area->update(buildInputs());
    m_content->arrange();
    if (const QPointer<QWidget> anchor = std::exchange(m_keepInPlaceRow, nullptr)) {
        if (const std::optional<int> top = m_content->rowTop(anchor))
            m_area->moveOffsetBy(*top - m_keepInPlaceTop);
    }
    runHandlers();
    // The reset of a newly shown session comes after the change handlers, so its request to open
    // at the end is the one that stands.
    if (m_resetPending) {
        m_resetPending = false;
        m_spacerAnimation.stop();
        m_pin.resetTranscript(m_session && !m_session->messages().isEmpty());
        m_seenScrollOffset = 0;
        m_pendingMetrics.reset();
    }
    startSpacerAnimation();
    if (const std::optional<TranscriptScrollMetrics> metrics = std::exchange(m_pendingMetrics, std::nullopt))
        applyMetrics(*metrics);
}

void TranscriptPane::applyMetrics(const TranscriptScrollMetrics& metrics)
{
    const bool moved =
        metrics.isNearBottom != m_pin.scrollViewIsNearBottom || metrics.offsetY != m_pin.transcriptScrollOffsetY;
    m_pin.handleTranscriptScrollMetrics(metrics);
    if (moved)
        scheduleSync();
}

void TranscriptPane::applyMessageChanges()
{
    if (!m_session) {
        if (!m_items.isEmpty() || m_itemsStale)
            rebuildRows();
        return;
    }
    const QList<ChatMessage>& messages = m_session->messages();
    if (m_itemsStale || messages.size() < m_knownCount) {
        rebuildRows();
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
        if (TranscriptItem::isToolMessage(messages.at(index)) != (item.kind == TranscriptItem::Kind::toolGroup)) {
            rebuildRows();
            return;
        }
        m_signature.set(index, messages.at(index));
        refreshItemRow(m_itemOfMessage.at(index));
        if (index == lastIndex)
            m_lastContentHash = qHash(messages.at(index).content);
    }
    const int previousLast = m_knownCount - 1;
    for (int index = m_knownCount; index < messages.size(); ++index) {
        const qsizetype before = m_items.size();
        TranscriptItem::append(m_items, messages, index);
        m_itemOfMessage.append(int(m_items.size()) - 1);
        m_signature.set(index, messages.at(index));
        if (m_items.size() > before)
            createRowForItem(int(m_items.size()) - 1);
        else
            refreshItemRow(int(m_items.size()) - 1);
    }
    const bool appended = messages.size() > m_knownCount;
    m_knownCount = int(messages.size());
    if (appended) {
        m_lastContentHash = qHash(messages.last().content);
        // The message before the new one is no longer the streaming one.
        if (previousLast >= 0)
            refreshItemRow(m_itemOfMessage.at(previousLast));
    }
    if (m_turnChanged && lastIndex >= 0)
        refreshItemRow(m_itemOfMessage.at(lastIndex));
    m_turnChanged = false;
}

void TranscriptPane::rebuildRows()
{
    cancelIncrementalBuild();
    m_itemsStale = false;
    m_turnChanged = false;
    m_dirtyMessages.clear();
    const QList<ChatMessage> messages = m_session ? m_session->messages() : QList<ChatMessage>();
    QList<TranscriptItem> items = TranscriptItem::build(messages);

    // Rows are kept by item id (and kind), so a group keeps its expansion; the rest go.
    m_reusable = m_rowByID;
    m_reusableKinds.clear();
    for (const TranscriptItem& item : std::as_const(m_items))
        m_reusableKinds.insert(item.id, item.kind);
    for (int i = m_content->rowCount() - 1; i >= 0; --i)
        m_content->removeRow(m_content->rowAt(i));
    m_rowByID.clear();
    m_items = items;
    m_itemOfMessage.clear();
    m_itemOfMessage.resize(messages.size());
    for (int i = 0; i < m_items.size(); ++i) {
        const TranscriptItem& item = m_items.at(i);
        for (int m = item.first; m < item.first + item.count; ++m)
            m_itemOfMessage[m] = i;
    }
    m_knownCount = int(messages.size());
    m_lastContentHash = messages.isEmpty() ? 0 : qHash(messages.last().content);

    // A long transcript shows its end first: the rows of its last screens now, the rest later.
    const int count = int(m_items.size());
    int firstNow = 0;
    if (count > incrementalBuildThreshold) {
        m_content->setEffectiveWidth(effectiveWidth());
        const int column = m_content->columnWidthFor(effectiveWidth());
        const int wanted = kScreensBuiltAtOnce * std::max(m_area->viewport()->height(), 400);
        QElapsedTimer clock;
        clock.start();
        QList<QWidget*> tail;
        int height = 0;
        firstNow = count;
        // The screen at the end whatever it costs; the rest a slice per turn.
        while (firstNow > 0 && (tail.isEmpty() || height < wanted)) {
            --firstNow;
            QWidget* row = reuseOrMakeRow(firstNow);
            height += TranscriptContentView::measure(row, column) + TranscriptContentView::spacing;
            tail.prepend(row);
        }
        for (QWidget* row : std::as_const(tail))
            m_content->insertRow(m_content->rowCount(), row);
    } else {
        for (int i = 0; i < count; ++i)
            m_content->insertRow(m_content->rowCount(), reuseOrMakeRow(i));
    }
    m_olderEnd = firstNow;
    m_nextOlder = 0;
    // The older messages join the content identity as their rows are made.
    m_signature.reset(messages, firstNow < count ? m_items.at(firstNow).first : int(messages.size()));
    if (m_olderEnd > 0) {
        m_buildTimer.start();
        return;
    }
    retireReusableRows();
}

QWidget* TranscriptPane::reuseOrMakeRow(int itemIndex)
{
    const TranscriptItem& item = m_items.at(itemIndex);
    QWidget* reused = m_reusableKinds.value(item.id, TranscriptItem::Kind::message) == item.kind
                          ? m_reusable.take(item.id)
                          : nullptr;
    if (!reused)
        return makeRow(itemIndex);
    m_rowByID.insert(item.id, reused);
    refreshItemRow(itemIndex);
    return reused;
}

void TranscriptPane::retireReusableRows()
{
    if (m_reusable.isEmpty())
        return;
    m_retiredRows.reserve(m_retiredRows.size() + m_reusable.size());
    for (QWidget* row : std::as_const(m_reusable)) {
        row->hide();
        m_retiredRows.append(row);
    }
    m_reusable.clear();
    m_reusableKinds.clear();
    if (!m_retireTimer.isActive())
        m_retireTimer.start();
}

void TranscriptPane::deleteSomeRetiredRows()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_retiredRows.isEmpty() && clock.nsecsElapsed() < kRetireSliceNs)
        delete m_retiredRows.takeLast();
    if (!m_retiredRows.isEmpty())
        m_retireTimer.start();
}

void TranscriptPane::cancelIncrementalBuild()
{
    m_buildTimer.stop();
    m_showTimer.stop();
    // Rows made but not yet inserted are in m_rowByID, so the rebuild that cancels may reuse them.
    m_olderRows.clear();
    m_olderHeights.clear();
    m_olderIndex.clear();
    m_olderMeasured = 0;
    m_olderColumn = -1;
    m_olderEnd = 0;
    m_nextOlder = 0;
    retireReusableRows();
    m_hiddenRows.clear();
    m_keepInPlaceRow = nullptr;
}

bool TranscriptPane::isBuildingRows() const
{
    return m_nextOlder < m_olderEnd || !m_olderRows.isEmpty();
}

void TranscriptPane::continueBuild()
{
    if (m_nextOlder < m_olderEnd || !m_olderRows.isEmpty())
        buildOlderRows();
}

void TranscriptPane::buildOlderRows()
{
    // The items were made from messages that changed since (a reset, another session): the sync
    // that follows rebuilds and starts a new build.
    if (m_itemsStale || !m_session || m_olderEnd > m_items.size()
        || (m_olderEnd > 0 && m_items.at(m_olderEnd - 1).first + m_items.at(m_olderEnd - 1).count
                                  > m_session->messages().size())) {
        m_itemsStale = true;
        scheduleSync();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int column = m_content->columnWidthFor(effectiveWidth());
    if (column != m_olderColumn) {
        // The width changed since they were measured: measure again.
        m_olderColumn = column;
        m_olderMeasured = 0;
    }
    if (m_olderRows.isEmpty())
        m_olderNextTop = m_content->firstRowTop();
    for (; m_olderMeasured < m_olderRows.size() && clock.nsecsElapsed() < kBuildSliceNs; ++m_olderMeasured)
        m_olderHeights[m_olderMeasured] = TranscriptContentView::measure(m_olderRows.at(m_olderMeasured), column);
    while (m_olderMeasured == m_olderRows.size() && m_nextOlder < m_olderEnd && clock.nsecsElapsed() < kBuildSliceNs) {
        const TranscriptItem& item = m_items.at(m_nextOlder);
        for (int m = item.first; m < item.first + item.count; ++m)
            m_signature.set(m, m_session->messages().at(m));
        QWidget* row = reuseOrMakeRow(m_nextOlder++);
        // Out of the document until all are made, and hidden: a hidden widget moves for free.
        row->hide();
        row->ensurePolished();
        m_content->prepareRow(row);
        m_olderIndex.insert(row, int(m_olderRows.size()));
        m_olderRows.append(row);
        const int height = TranscriptContentView::measure(row, column);
        m_olderHeights.append(height);
        ++m_olderMeasured;
        // Placed now where the insertion will put it (while hidden, a move costs next to nothing),
        // so the turn that inserts thousands of rows only finds them in place.
        row->setGeometry(m_content->columnX(), m_olderNextTop, column, height);
        m_olderNextTop += height + TranscriptContentView::spacing;
    }
    // The insertion takes a turn of its own, not the end of one spent making rows.
    if (m_nextOlder < m_olderEnd || m_olderMeasured < m_olderRows.size() || clock.nsecsElapsed() > kBuildSliceNs / 4) {
        m_buildTimer.start();
        return;
    }
    insertOlderRows();
}

void TranscriptPane::insertOlderRows()
{
    retireReusableRows();

    QWidget* anchor = m_content->rowCount() > 0 ? m_content->rowAt(0) : nullptr;
    const std::optional<int> anchorTop = anchor ? m_content->rowTop(anchor) : std::nullopt;
    m_content->insertRows(0, m_olderRows, m_olderHeights, m_olderColumn, true);
    m_hiddenRows = m_olderRows;
    m_olderRows.clear();
    m_olderHeights.clear();
    m_olderIndex.clear();
    m_olderEnd = 0;
    m_nextOlder = 0;

    // Everything above the view grew: the pass keeps the first row that was there where it is.
    if (anchor && anchorTop) {
        m_keepInPlaceRow = anchor;
        m_keepInPlaceTop = *anchorTop;
    }
    ++m_rowGeneration;
    sync();
    showHiddenRows();
    m_showTimer.start(0);
}

void TranscriptPane::showSomeHiddenRows()
{
    // The first trip up a long chat would otherwise show every row as it comes near; showing them
    // a slice per turn, nearest the end first, spreads that cost over idle turns. While rows are
    // still being built, or soon after a message changed (a reply streaming), the slice waits: a
    // streamed delta never shares its turn with it.
    if (m_hiddenRows.isEmpty())
        return;
    const qint64 sinceChange = m_lastMessageChange.isValid() ? m_lastMessageChange.elapsed() : kShowQuietMs;
    if (m_syncing || isBuildingRows() || sinceChange < kShowQuietMs) {
        m_showTimer.start(int(std::clamp<qint64>(kShowQuietMs - sinceChange, 1, kShowQuietMs)));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!m_hiddenRows.isEmpty() && clock.nsecsElapsed() < kShowSliceNs) {
        QWidget* row = m_hiddenRows.takeLast();
        if (m_content->rowTop(row) && row->isHidden())
            row->show();
    }
    if (!m_hiddenRows.isEmpty())
        m_showTimer.start(0);
}

void TranscriptPane::showHiddenRows()
{
    if (m_hiddenRows.isEmpty())
        return;
    // Only what is in or near the view: showing a row far away costs a paint pass over all its
    // siblings for nothing, so those wait until the view comes near.
    const int h = std::max(1, m_area->viewport()->height());
    const int from = m_area->offset() - h;
    const int to = m_area->offset() + 2 * h;
    const auto bottomOf = [this](QWidget* row) {
        const std::optional<int> top = m_content->rowTop(row);
        return top ? *top + m_content->rowHeight(row).value_or(0) : std::numeric_limits<int>::max();
    };
    auto it = std::partition_point(m_hiddenRows.cbegin(), m_hiddenRows.cend(),
                                   [&](QWidget* row) { return bottomOf(row) < from; });
    for (; it != m_hiddenRows.cend(); ++it) {
        QWidget* row = *it;
        if (!row)
            continue;
        if (m_content->rowTop(row).value_or(to + 1) > to)
            break;
        if (row->isHidden())
            row->show();
    }
}

void TranscriptPane::createRowForItem(int itemIndex)
{
    m_content->insertRow(m_content->rowCount(), makeRow(itemIndex));
}

QWidget* TranscriptPane::makeRow(int itemIndex)
{
    const TranscriptItem& item = m_items.at(itemIndex);
    const QList<ChatMessage>& messages = m_session->messages();
    TranscriptRowCallbacks callbacks;
    callbacks.approve = [this](const QString& id) { Q_EMIT approveToolCall(id); };
    callbacks.deny = [this](const QString& id) { Q_EMIT denyToolCall(id); };
    const QUuid itemID = item.id;
    callbacks.heightChanged = [this, itemID] {
        if (QWidget* row = m_rowByID.value(itemID)) {
            m_content->markRowDirty(row);
            ++m_rowGeneration;
            scheduleSync();
        }
    };
    QWidget* row = nullptr;
    if (item.kind == TranscriptItem::Kind::message) {
        row = m_factory->createMessageRow(messages.at(item.first), isStreamingMessage(item.first), callbacks,
                                          m_content);
    } else {
        const QUuid groupID = item.id;
        callbacks.preserveLayout = [this, groupID] {
            m_pin.preserveTranscriptLayout(groupID);
            scheduleSync();
        };
        row = m_factory->createToolGroup(messages.mid(item.first, item.count), callbacks, m_content);
    }
    m_rowByID.insert(item.id, row);
    return row;
}

void TranscriptPane::refreshItemRow(int itemIndex)
{
    const TranscriptItem& item = m_items.at(itemIndex);
    QWidget* row = m_rowByID.value(item.id);
    if (!row)
        return;
    const QList<ChatMessage>& messages = m_session->messages();
    if (item.kind == TranscriptItem::Kind::message)
        m_factory->updateMessageRow(row, messages.at(item.first), isStreamingMessage(item.first));
    else
        m_factory->updateToolGroup(row, messages.mid(item.first, item.count));
    if (const auto pending = m_olderIndex.constFind(row); pending != m_olderIndex.constEnd())
        m_olderHeights[*pending] = -1;
    else
        m_content->markRowDirty(row);
}

bool TranscriptPane::isStreamingMessage(int index) const
{
    if (!m_session || m_session->turnStatus() != ChatTurnStatus::streaming)
        return false;
    const QList<ChatMessage>& messages = m_session->messages();
    return index == messages.size() - 1 && messages.at(index).role == ChatMessage::Role::assistant;
}

void TranscriptPane::refreshChrome()
{
    const bool empty = !m_session || m_session->messages().isEmpty();
    if (empty && m_session) {
        const QString text = QStringLiteral("New chat with ") + m_session->workspace().name + QStringLiteral(". Type below.");
        auto* label = qobject_cast<QLabel*>(m_content->emptyState());
        if (!label) {
            label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setContentsMargins(0, 40, 0, 0);
            label->setFont(UiFont::system(13)); // the body font, as the composer's
            TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
            m_content->setEmptyState(label);
        }
        label->setText(text);
    } else if (m_content->emptyState()) {
        m_content->setEmptyState(nullptr);
    }

    const ChatTurnStatus status = m_session ? m_session->turnStatus() : ChatTurnStatus::ready;
    if (status == ChatTurnStatus::ready) {
        m_content->setIndicator(nullptr);
        return;
    }
    const QString text = status == ChatTurnStatus::cancelling ? QStringLiteral("Stopping") : QStringLiteral("Thinking");
    if (QWidget* indicator = m_content->indicator()) {
        if (indicator->property("activityText").toString() != text) {
            m_factory->updateActivityIndicator(indicator, text);
            indicator->setProperty("activityText", text);
        }
    } else {
        QWidget* created = m_factory->createActivityIndicator(text, m_content);
        created->setProperty("activityText", text);
        m_content->setIndicator(created);
    }
}

int TranscriptPane::effectiveWidth() const
{
    const int layoutWidth = std::max(1, m_area->viewport()->width());
    if (paneResizing() && m_stableWidth)
        return *m_stableWidth;
    return layoutWidth;
}

bool TranscriptPane::paneResizing() const
{
    return m_isPaneResizing && m_isPaneResizing->value();
}

TranscriptScrollInputs TranscriptPane::buildInputs()
{
    if (!paneResizing())
        m_stableWidth = std::max(1, m_area->viewport()->width());
    TranscriptScrollInputs in;
    const InputsKey key = inputsKey();
    in.isResizeActive = paneResizing();
    in.contentIdentity = key.content;
    if (m_session)
        in.bottomRestoreIdentity = m_sessionID;
    in.layoutIdentity = key.layout;
    in.showsVerticalScroller = true;
    in.scrollIntent = m_pin.transcriptScrollIntent;
    in.scrollIntentToken = m_pin.transcriptScrollToken;
    in.layoutPreservation = m_pin.layoutPreservation();
    in.pinnedMessageOffset = key.pinnedOffset;
    if (m_pin.pinnedMessageID)
        in.pinnedViewportAnchorY = m_pin.pinAnchorY();
    in.maintainsPinnedScroll = key.maintains;
    in.onScrollMetricsChange = [this](const TranscriptScrollMetrics& metrics) {
        // Reported during a pass, the metrics are taken in after that pass's handlers, as state
        // written while the view updates is.
        if (m_syncing) {
            m_pendingMetrics = metrics;
            return;
        }
        applyMetrics(metrics);
        updateButton();
    };
    in.onUserScrollInterrupt = [this] {
        m_pin.handleUserScrollInterrupt(!m_session || m_session->turnStatus() == ChatTurnStatus::ready);
        scheduleSync();
    };
    return in;
}

TranscriptPane::InputsKey TranscriptPane::inputsKey()
{
    InputsKey key;
    key.content = contentIdentity();
    const std::optional<int> pinnedOffset = m_pin.pinnedMessageOffset();
    key.layout = TranscriptIdentity::layoutIdentity(
        m_pin.pinnedMessageID, pinnedOffset ? std::optional<double>(*pinnedOffset) : std::nullopt,
        m_pin.spacerHeight(), m_pin.transcriptViewportHeight, m_pin.pinAnchorY());
    key.token = m_pin.transcriptScrollToken;
    key.preservationToken = m_pin.transcriptLayoutPreservationToken;
    key.pinnedOffset = pinnedOffset;
    key.maintains = !m_pin.userPausedTranscriptAutoScroll;
    return key;
}

QString TranscriptPane::contentIdentity() const
{
    const bool active = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    return m_signature.identity(m_sessionID, active, TranscriptIdentity::widthBucket(effectiveWidth())) +
           QStringLiteral("_g") + QString::number(m_rowGeneration);
}

void TranscriptPane::runHandlers()
{
    // Geometry of this layout.
    m_pin.transcriptTailY = m_content->tailY();
    m_pin.transcriptViewportHeight = std::max(1, m_area->viewport()->height());
    m_pin.tryPinSubmittedMessage();

    const QList<ChatMessage> none;
    const QList<ChatMessage>& messages = m_session ? m_session->messages() : none;
    const std::optional<QUuid> lastID = messages.isEmpty() ? std::nullopt : std::optional<QUuid>(messages.last().id);
    if (lastID != m_seenLastID) {
        m_seenLastID = lastID;
        m_pin.handleLastMessageChange(lastID, !messages.isEmpty() && messages.last().role == ChatMessage::Role::user);
    }
    const size_t lastContent = messages.isEmpty() ? 0 : m_lastContentHash;
    if (lastContent != m_seenLastContent) {
        m_seenLastContent = lastContent;
        m_pin.lastMessageContentChanged();
    }
    const std::optional<int> pinnedOffset = m_pin.pinnedMessageOffset();
    if (pinnedOffset != m_seenPinnedOffset) {
        m_seenPinnedOffset = pinnedOffset;
        m_pin.refreshPinAfterLayoutChange();
    }
    const double below = m_pin.contentBelowPinnedMessage();
    if (below != m_seenContentBelow) {
        m_seenContentBelow = below;
        m_pin.contentBelowChanged();
    }
    if (m_pin.transcriptViewportHeight != m_seenViewportHeight) {
        m_seenViewportHeight = m_pin.transcriptViewportHeight;
        m_pin.viewportHeightChanged();
    }
    if (m_pin.transcriptScrollOffsetY != m_seenScrollOffset) {
        m_seenScrollOffset = m_pin.transcriptScrollOffsetY;
        m_pin.scrollOffsetChanged();
    }
    const bool active = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    if (active != m_seenTurnActive) {
        m_seenTurnActive = active;
        m_pin.turnActivityChanged(active);
    }
}

void TranscriptPane::startSpacerAnimation()
{
    if (!m_pin.pinnedMessageID && m_spacerAnimation.state() == QAbstractAnimation::Running)
        m_spacerAnimation.stop();
    const std::optional<TranscriptPinModel::SpacerAnimation> animation = m_pin.takeSpacerAnimation();
    if (!animation)
        return;
    m_spacerAnimation.stop();
    if (reduceMotion() || animation->from == animation->to) {
        m_pin.setFrozenPinnedSpacerHeight(animation->to);
        m_syncAgain = true;
        return;
    }
    m_spacerAnimation.setStartValue(animation->from);
    m_spacerAnimation.setEndValue(animation->to);
    m_spacerAnimation.setDuration(animation->durationMs);
    m_spacerAnimation.start();
}

void TranscriptPane::updateButton()
{
    const bool shows = m_pin.showsScrollToBottomButton(m_session && !m_session->messages().isEmpty());
    m_button->setShown(shows, !reduceMotion());
}

std::optional<int> TranscriptPane::rowTop(const QUuid& id) const
{
    QWidget* row = m_rowByID.value(id);
    return row ? m_content->rowTop(row) : std::nullopt;
}

QString TranscriptPane::emptyStateText() const
{
    auto* label = qobject_cast<QLabel*>(m_content->emptyState());
    return label ? label->text() : QString();
}

QString TranscriptPane::activityText() const
{
    QWidget* indicator = m_content->indicator();
    return indicator ? indicator->property("activityText").toString() : QString();
}

void TranscriptPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_area->setGeometry(rect());
    m_button->place(width() / 2, height(), kButtonGap);
    scheduleSync();
}
