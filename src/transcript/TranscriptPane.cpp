#include "transcript/TranscriptPane.h"

#include "components/TranscriptScrollArea.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/ScrollToBottomButton.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptIdentity.h"
#include "transcript/TranscriptRowFactory.h"
#include "transcript/TranscriptRowWidgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxPassesPerSync = 4;
constexpr int kButtonGap = 12;
// The share of an event-loop turn taking in older items may use.
constexpr qint64 kBuildSliceNs = 2'500'000;
// The share of an idle turn building rows ahead of the view may use.
constexpr qint64 kAheadSliceNs = 6'000'000;

} // namespace

TranscriptPane::TranscriptPane(std::function<bool()> reduceMotion,
                               std::shared_ptr<TranscriptRowFactory> factory, const ViewFlag* isPaneResizing,
                               QWidget* parent)
    : QWidget(parent), m_reduceMotion(std::move(reduceMotion)),
      m_factory(factory ? std::move(factory) : std::make_shared<TranscriptRowWidgets>()),
      m_isPaneResizing(isPaneResizing)
{
    m_pin.setOffsetLookup([this](const QUuid& id) -> std::optional<double> {
        const std::optional<int> top = rowTop(id);
        return top ? std::optional<double>(*top) : std::nullopt;
    });
    m_pin.setHeightLookup([this](const QUuid& id) -> std::optional<double> {
        const int index = columnIndex(id);
        return index < 0 ? std::nullopt : std::optional<double>(m_content->column().height(index));
    });

    m_area = new TranscriptScrollArea({}, this);
    m_area->setReduceMotionSource([this] { return this->reduceMotion(); });
    m_content = new TranscriptContentView(this);
    m_area->setDocument(m_content, [this](int width) { return m_content->fittingHeight(width); });
    m_area->setLayoutHandler([this] { m_content->arrange(); });
    // Rows the view comes to are built before it paints.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptPane::followBand);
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
    connect(&m_buildTimer, &QTimer::timeout, this, &TranscriptPane::admitOlderItems);
    m_aheadTimer.setSingleShot(true);
    m_aheadTimer.setInterval(0);
    connect(&m_aheadTimer, &QTimer::timeout, this, &TranscriptPane::buildAheadSlice);

    m_spacerAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_spacerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_pin.pinnedMessageID())
            return;
        m_pin.setFrozenPinnedSpacerHeight(value.toDouble());
        scheduleSync();
    });

    if (m_isPaneResizing)
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &TranscriptPane::scheduleSync);
}

TranscriptPane::~TranscriptPane()
{
    m_spacerAnimation.stop();
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
}

void TranscriptPane::setSession(ChatSession* session)
{
    if (session == m_session && session)
        return;
    attachSession(session);
}

void TranscriptPane::attachSession(ChatSession* session)
{
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    // Items still being taken in belong to the session that goes: the next sync rebuilds.
    m_buildTimer.stop();
    m_session = session;
    if (!m_handlersSeeded && session) {
        // The change handlers react to changes, not to what the first session already holds.
        m_handlersSeeded = true;
        const QList<ChatMessage>& messages = session->messages();
        m_pin.seedSeenMessages(messages.isEmpty() ? std::nullopt : std::optional<QUuid>(messages.last().id),
                               messages.isEmpty() ? 0 : qHash(messages.last().content),
                               session->turnStatus() != ChatTurnStatus::ready);
    }
    const QString id = session ? session->sessionID() : QString();
    if (id != m_sessionID || !session) {
        m_sessionID = id;
        m_resetPending = true;
        m_kept.clear();
    }
    markItemsStale();
    if (session) {
        m_sessionConnections << connect(session, &ChatSession::messagesReset, this, [this] {
            markItemsStale();
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::messageAppended, this,
                                        [this] { scheduleSync(); });
        m_sessionConnections << connect(session, &ChatSession::messageChanged, this, [this](int index) {
            m_dirtyMessages.insert(index);
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::turnStatusChanged, this, [this] {
            m_turnChanged = true;
            scheduleSync();
        });
        // Gone before the chat names another: nothing is shown.
        m_sessionConnections << connect(session, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_session)
                        attachSession(nullptr);
                },
                Qt::QueuedConnection);
        });
    }
    scheduleSync();
}

void TranscriptPane::resumeAutoScroll()
{
    m_pin.resumeAutoScroll();
    scheduleSync();
}

void TranscriptPane::armPinForNextUserMessage()
{
    m_pin.armForNextUserMessage();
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
    else if (!m_aheadTimer.isActive() && m_content->column().hasAheadWork())
        m_aheadTimer.start();
    updateButton();
}

void TranscriptPane::buildAheadSlice()
{
    if (m_syncing || m_itemsStale)
        return;
    // Rows built above the view change heights there: the pass that follows holds the view still.
    if (m_content->buildAhead(kAheadSliceNs))
        sync();
    else if (m_content->column().hasAheadWork())
        m_aheadTimer.start();
}

bool TranscriptPane::isBuildingAhead() const
{
    return m_aheadTimer.isActive() || m_content->column().hasAheadWork();
}

void TranscriptPane::runPass()
{
    applyMessageChanges();
    refreshChrome();
    m_content->setSpacerHeight(int(std::lround(m_pin.spacerHeight())));
    m_content->setAlignTop(m_pin.pinnedMessageID().has_value());
    m_content->setEffectiveWidth(effectiveWidth());

    // A chat just shown opens at its end: its rows there are the ones built.
    const int viewportHeight = std::max(1, m_area->viewport()->height());
    if (m_resetPending)
        m_content->setBandAtEnd(viewportHeight);
    // The band's rows built and measured before the container measures the whole.
    if (m_content->width() > 0)
        m_content->fittingHeight(m_content->width());
    const QScrollBar* bar = m_area->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    const int offsetBefore = bar->value();
    m_area->update(buildInputs());
    const int measured = m_content->heightGeneration();
    m_content->arrange();
    // Heights above what is shown changed (rows built there, older items taken in): the view moves
    // with its anchor so what the user looks at holds still. Not before the container has measured
    // those heights too: until then the offset could not go where they put it.
    if (m_content->heightGeneration() != measured) {
        m_syncAgain = true;
    } else if (const int shift = m_content->column().takeShift(); shift && bar->value() == offsetBefore) {
        // (When the container scrolled on its own in this update, it placed the view itself.)
        m_area->moveOffsetBy(shift);
    } else if (atBottom && bar->value() < bar->maximum() && !m_pin.userPausedTranscriptAutoScroll() &&
               !m_pin.pinnedMessageID() && !m_area->isAnimating()) {
        // Rows at the end measured at last (taller or shorter than guessed): a view at the bottom
        // stays there.
        m_area->moveOffsetBy(bar->maximum() - bar->value());
    }
    // Wherever the container scrolled, the band follows; rows it reaches are built in another pass.
    followBandAt(viewportHeight);
    if (m_content->column().needsLayout())
        m_syncAgain = true;
    runHandlers();
    // The reset of a newly shown session comes after the change handlers, so its request to open
    // at the end is the one that stands.
    if (m_resetPending) {
        m_resetPending = false;
        m_spacerAnimation.stop();
        m_pin.resetTranscript(m_session && !m_session->messages().isEmpty());
        m_pendingMetrics.reset();
    }
    startSpacerAnimation();
    if (const std::optional<TranscriptScrollMetrics> metrics = std::exchange(m_pendingMetrics, std::nullopt))
        applyMetrics(*metrics);
}

void TranscriptPane::applyMetrics(const TranscriptScrollMetrics& metrics)
{
    if (m_pin.handleTranscriptScrollMetrics(metrics))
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
        if (TranscriptItem::isToolMessage(messages.at(index)) !=
            (item.kind == TranscriptItem::Kind::toolGroup)) {
            rebuildRows();
            return;
        }
        if (m_itemOfMessage.at(index) >= m_olderEnd)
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
            m_content->column().insertItems(m_content->rowCount(), {keyOf(m_items.last())});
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

VirtualColumn::Key TranscriptPane::keyOf(const TranscriptItem& item)
{
    // The kind is part of the key: a message that becomes a group (or back) gets a new row.
    QByteArray key = item.id.toRfc4122();
    key.append(item.kind == TranscriptItem::Kind::toolGroup ? 'g' : 'm');
    return key;
}

int TranscriptPane::columnIndex(const QUuid& id) const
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

QWidget* TranscriptPane::rowForID(const QUuid& id) const
{
    const int index = columnIndex(id);
    return index < 0 ? nullptr : m_content->column().row(index);
}

void TranscriptPane::markItemsStale()
{
    // Until the next pass makes the items again, the column's indices may point past the messages:
    // nothing is built or measured meanwhile (a resize in between only moves what is there).
    m_itemsStale = true;
    m_content->column().setFrozen(true);
}

void TranscriptPane::rebuildRows()
{
    m_buildTimer.stop();
    m_itemsStale = false;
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
    m_lastContentHash = messages.isEmpty() ? 0 : qHash(messages.last().content);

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
    if (m_olderEnd > 0)
        m_buildTimer.start();
}

void TranscriptPane::admitOlderItems()
{
    // The items were made from messages that changed since (a reset, another session): the sync
    // that follows rebuilds and starts again.
    if (m_itemsStale || !m_session || m_olderEnd > m_items.size() ||
        (m_olderEnd > 0 && m_items.at(m_olderEnd - 1).first + m_items.at(m_olderEnd - 1).count >
                               m_session->messages().size())) {
        markItemsStale();
        scheduleSync();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QList<ChatMessage>& messages = m_session->messages();
    QVector<VirtualColumn::Key> keys;
    int from = m_olderEnd;
    // Nearest the end first, so a slice cut short leaves the column contiguous.
    while (from > 0 && (keys.size() < 64 || clock.nsecsElapsed() < kBuildSliceNs)) {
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
        m_buildTimer.start();
    sync();
}

bool TranscriptPane::isBuildingRows() const
{
    return m_olderEnd > 0;
}

void TranscriptPane::followBandAt(int viewportHeight)
{
    m_content->column().setAheadDistance(aheadViewports * viewportHeight);
    const QScrollBar* bar = m_area->verticalScrollBar();
    if (bar->value() >= bar->maximum())
        m_content->setBandAtEnd(viewportHeight);
    else
        m_content->setBand(bar->value(), viewportHeight);
}

void TranscriptPane::followBand()
{
    if (m_syncing)
        return;
    followBandAt(std::max(1, m_area->viewport()->height()));
    if (m_content->column().needsLayout())
        sync();
}

QWidget* TranscriptPane::buildRow(int index)
{
    return makeRow(index + m_olderEnd);
}

int TranscriptPane::estimateHeight(int index, int width) const
{
    const TranscriptItem& item = m_items.at(index + m_olderEnd);
    const QList<ChatMessage>& messages = m_session->messages();
    if (item.kind == TranscriptItem::Kind::message)
        return m_factory->estimateMessageRow(messages.at(item.first), width);
    const std::optional<ToolActivityGroupState> kept = m_kept.group(item.id);
    const QList<ChatMessage> run = messages.mid(item.first, item.count);
    const bool expanded = kept ? kept->isExpanded() : ToolActivityGroupState::needsAttention(run);
    return m_factory->estimateToolGroup(run, expanded, width);
}

bool TranscriptPane::keepsRow(int index) const
{
    const TranscriptItem& item = m_items.at(index + m_olderEnd);
    return item.kind == TranscriptItem::Kind::message && isStreamingMessage(item.first);
}

QWidget* TranscriptPane::makeRow(int itemIndex)
{
    const TranscriptItem& item = m_items.at(itemIndex);
    const QList<ChatMessage>& messages = m_session->messages();
    TranscriptRowCallbacks callbacks;
    callbacks.approve = [this](const QString& id) { Q_EMIT approveToolCall(id); };
    callbacks.deny = [this](const QString& id) { Q_EMIT denyToolCall(id); };
    callbacks.kept = &m_kept;
    const QUuid itemID = item.id;
    callbacks.heightChanged = [this, itemID] {
        const int index = columnIndex(itemID);
        if (index >= 0) {
            m_content->column().itemChanged(index);
            ++m_rowGeneration;
            scheduleSync();
        }
    };
    if (item.kind == TranscriptItem::Kind::message) {
        QWidget* row = m_factory->createMessageRow(messages.at(item.first), isStreamingMessage(item.first),
                                                   callbacks, m_content);
        m_kept.keepCopyFeedback(row, messages.at(item.first).id);
        return row;
    }
    const QUuid groupID = item.id;
    callbacks.preserveLayout = [this, groupID] {
        m_pin.preserveTranscriptLayout(groupID);
        scheduleSync();
    };
    return m_factory->createToolGroup(messages.mid(item.first, item.count), callbacks, m_content);
}

void TranscriptPane::refreshItemRow(int itemIndex)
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
        } else
            m_factory->updateToolGroup(row, messages.mid(item.first, item.count));
    }
    column.itemChanged(index);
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
        const QString text =
            QStringLiteral("New chat with ") + m_session->workspace().name + QStringLiteral(". Type below.");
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
    const QString text =
        status == ChatTurnStatus::cancelling ? QStringLiteral("Stopping") : QStringLiteral("Thinking");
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
    in.scrollIntent = m_pin.transcriptScrollIntent();
    in.scrollIntentToken = m_pin.transcriptScrollToken();
    in.layoutPreservation = m_pin.layoutPreservation();
    in.pinnedMessageOffset = key.pinnedOffset;
    if (m_pin.pinnedMessageID())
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
        m_pin.pinnedMessageID(), pinnedOffset ? std::optional<double>(*pinnedOffset) : std::nullopt,
        m_pin.spacerHeight(), m_pin.transcriptViewportHeight(), m_pin.pinAnchorY());
    key.token = m_pin.transcriptScrollToken();
    key.preservationToken = m_pin.transcriptLayoutPreservationToken();
    key.pinnedOffset = pinnedOffset;
    key.maintains = !m_pin.userPausedTranscriptAutoScroll();
    return key;
}

QString TranscriptPane::contentIdentity() const
{
    const bool active = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    return m_signature.identity(m_sessionID, active, TranscriptIdentity::widthBucket(effectiveWidth())) +
           QStringLiteral("_g") + QString::number(m_rowGeneration) + QLatin1Char('.') +
           QString::number(m_content->heightGeneration());
}

void TranscriptPane::runHandlers()
{
    TranscriptPinModel::LayoutFacts facts;
    facts.tailY = m_content->tailY();
    facts.viewportHeight = std::max(1, m_area->viewport()->height());
    if (m_session && !m_session->messages().isEmpty()) {
        const ChatMessage& last = m_session->messages().last();
        facts.lastMessageID = last.id;
        facts.lastIsUser = last.role == ChatMessage::Role::user;
        facts.lastContentHash = m_lastContentHash;
    }
    facts.turnActive = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    m_pin.takeLayout(facts);
}

void TranscriptPane::startSpacerAnimation()
{
    if (!m_pin.pinnedMessageID() && m_spacerAnimation.state() == QAbstractAnimation::Running)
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
    return m_content->itemTop(columnIndex(id));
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
