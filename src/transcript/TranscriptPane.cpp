/*
 * Binds a chat session to the virtual transcript column and drives all updates through one
 * coalescing pass loop. Session signals, row resizes, scroll reports, the spacer animation and the
 * resize flag only mark what changed, then call scheduleSync or scheduleFrameSync, which share a
 * single timer. sync() runs up to four passes and repeats while a pass moves the inputs key or
 * asks again. Each pass updates rows and chrome, feeds the scroll area, lets the anchor hold the
 * view, runs the pin handlers, completes a pending session reset and applies metrics deferred
 * during the pass. The ahead builder is scheduled only after a loop that ended settled.
 */
#include "transcript/TranscriptPane.h"

#include "components/FocusChain.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "platform/HeapPolicy.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptAheadBuilder.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptIdentity.h"
#include "transcript/TranscriptRowFactory.h"
#include "transcript/TranscriptRowWidgets.h"
#include "transcript/scroll/ScrollToBottomButton.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Caps the passes in one sync() call. Whatever still changes after the fourth pass goes to the
// next turn through the timer, so handlers and layout that keep feeding each other cannot hold the
// event loop.
constexpr int kMaxPassesPerSync = 4;
// One 60 Hz frame: streamed deltas are applied at most once per frame.
constexpr qint64 kFrameMs = 16;
// The distance handed to the button's place(), measured from the pane's bottom centre.
constexpr int kButtonGap = 12;

} // namespace

// The initializers rely on declaration order: m_spacer takes m_pin and m_rows takes m_factory,
// both declared before them. A null factory falls back to TranscriptRowWidgets.
TranscriptPane::TranscriptPane(std::function<bool()> reduceMotion,
                               std::shared_ptr<TranscriptRowFactory> factory, const ViewFlag* isPaneResizing,
                               QWidget* parent)
    : QWidget(parent), m_reduceMotion(std::move(reduceMotion)),
      m_factory(factory ? std::move(factory) : std::make_shared<TranscriptRowWidgets>()),
      m_isPaneResizing(isPaneResizing), m_spacer(m_pin), m_rows(m_factory)
{
    // The pin model asks for row tops and heights by id. An id with no column index gives nullopt
    // for the height.
    m_pin.setOffsetLookup([this](const QUuid& id) -> std::optional<double> {
        const std::optional<int> top = rowTop(id);
        return top ? std::optional<double>(*top) : std::nullopt;
    });
    m_pin.setHeightLookup([this](const QUuid& id) -> std::optional<double> {
        const int index = m_rows.columnIndex(id);
        return index < 0 ? std::nullopt : std::optional<double>(m_content->column().height(index));
    });

    m_area = new TranscriptScrollArea({}, this);
    FocusChain::visitShownOnly(m_area);
    m_area->setReduceMotionSource([this] { return this->reduceMotion(); });
    connect(m_area, &TranscriptScrollArea::scrollMetricsChanged, this,
            [this](const TranscriptScrollMetrics& metrics) {
                // Reported during a pass, the metrics are taken in after that pass's handlers, as state
                // written while the view updates is.
                if (m_syncing) {
                    m_pendingMetrics = metrics;
                    return;
                }
                applyMetrics(metrics);
                updateButton();
            });
    connect(m_area, &TranscriptScrollArea::userScrollStarted, this, [this] {
        // The argument is true when there is no session or its turn is ready, that is, when no
        // reply is under way.
        m_pin.handleUserScrollInterrupt(!m_session || m_session->turnStatus() == ChatTurnStatus::ready);
        scheduleSync();
    });
    m_content = new TranscriptContentView(&m_rows, this);
    m_rows.setContent(m_content);
    // The anchor holds references to both the area and the content, so it can only be made once
    // both exist; that is why it is an optional.
    m_anchor.emplace(*m_area, *m_content);
    m_area->setDocument(m_content, [this](int width) { return m_content->fittingHeight(width); });
    m_area->setLayoutHandler([this] { m_content->arrange(); });
    // Rows the view comes to are built before it paints.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptPane::followBand);
    // Bumping m_rowGeneration changes contentIdentity, so the scroll container measures again on
    // the next pass.
    m_content->onRowResized = [this] {
        ++m_rowGeneration;
        scheduleSync();
    };
    m_content->onEmptySpaceClicked = [this] { Q_EMIT activateComposer(); };

    connect(&m_rows, &TranscriptRows::passNeeded, this, &TranscriptPane::scheduleSync);
    connect(&m_rows, &TranscriptRows::rowHeightChanged, this, [this] {
        ++m_rowGeneration;
        scheduleSync();
    });
    connect(&m_rows, &TranscriptRows::layoutPreservationRequested, this, [this](const QUuid& groupID) {
        m_pin.preserveTranscriptLayout(groupID);
        scheduleSync();
    });
    // Older items taken in and heights built ahead run a pass at once rather than on the next
    // turn. Inside a pass, sync() only sets m_syncAgain.
    connect(&m_rows, &TranscriptRows::olderItemsTaken, this, &TranscriptPane::sync);
    connect(&m_rows, &TranscriptRows::approveToolCall, this, &TranscriptPane::approveToolCall);
    connect(&m_rows, &TranscriptRows::denyToolCall, this, &TranscriptPane::denyToolCall);

    m_ahead = new TranscriptAheadBuilder(
        *m_content, [this] { return m_syncing || m_rows.isStale(); }, this);
    connect(m_ahead, &TranscriptAheadBuilder::heightsChanged, this, &TranscriptPane::sync);

    m_button = new ScrollToBottomButton(this);
    connect(m_button, &QAbstractButton::clicked, this, &TranscriptPane::scrollToLatest);

    m_syncTimer.setObjectName(QStringLiteral("TranscriptPane sync"));
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(0);
    connect(&m_syncTimer, &QTimer::timeout, this, &TranscriptPane::sync);
    connect(&m_spacer, &TranscriptSpacerAnimation::frameApplied, this, &TranscriptPane::scheduleSync);

    // The resize flag feeds both effectiveWidth and isResizeActive, so each flip needs a pass.
    if (m_isPaneResizing)
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &TranscriptPane::scheduleSync);
}

TranscriptPane::~TranscriptPane()
{
    // The spacer animation is stopped before the members it drives go.
    m_spacer.stop();
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
}

void TranscriptPane::setSession(ChatSession* session)
{
    // Only the same non-null session is ignored; a repeated null still runs attachSession.
    if (session == m_session && session)
        return;
    attachSession(session);
}

void TranscriptPane::attachSession(ChatSession* session)
{
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    m_session = session;
    // A long chat's items and rows go over the next turns; the heap is trimmed once they are gone.
    constexpr qsizetype manyItems = 1000;
    // Measured before setSession replaces the items. Example: 1000 or more items let go → trim
    // requested.
    const bool lettingGoOfMany = m_rows.items().size() >= manyItems;
    m_rows.setSession(session);
    if (lettingGoOfMany)
        HeapPolicy::returnFreedMemorySoon();
    // Seeded once in the pane's lifetime, from the first non-null session: its last message id,
    // that message's content digest (0 when there are none) and whether a turn is running.
    if (!m_handlersSeeded && session) {
        // The change handlers react to changes, not to what the first session already holds.
        m_handlersSeeded = true;
        const QList<ChatMessage>& messages = session->messages();
        m_pin.seedSeenMessages(messages.isEmpty() ? std::nullopt : std::optional<QUuid>(messages.last().id),
                               messages.isEmpty() ? 0
                                                  : TranscriptIdentity::textDigest(messages.last().content),
                               session->turnStatus() != ChatTurnStatus::ready);
    }
    const QString id = session ? session->sessionID() : QString();
    // A different id or a null session resets the view and drops the kept state. The same id
    // attached again keeps both.
    if (id != m_sessionID || !session) {
        m_sessionID = id;
        m_resetPending = true;
        m_rows.clearKeptState();
    }
    if (session) {
        m_sessionConnections << connect(session, &ChatSession::messagesReset, this, [this] {
            m_rows.markStale();
            scheduleSync();
        });
        m_sessionConnections << connect(session, &ChatSession::messageAppended, this,
                                        [this] { scheduleSync(); });
        // Only per-message changes are frame-throttled; appends, resets and status changes go on
        // the next turn.
        m_sessionConnections << connect(session, &ChatSession::messageChanged, this, [this](int index) {
            m_rows.markMessageChanged(index);
            scheduleFrameSync();
        });
        m_sessionConnections << connect(session, &ChatSession::turnStatusChanged, this, [this] {
            m_rows.markTurnChanged();
            scheduleSync();
        });
        // Gone before the chat names another: nothing is shown.
        m_sessionConnections << connect(session, &QObject::destroyed, this, [this] {
            // Queued, so it runs after destruction has finished and the QPointer reads null. It
            // attaches nothing only if no other session was set in between.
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
    // True only when arming happens between a session switch and its first pass, which is when
    // m_resetPending is set.
    m_armedForShownSession = m_resetPending;
    scheduleSync();
}

void TranscriptPane::armPinForSubmit()
{
    m_pin.armForSubmit();
    m_armedForShownSession = m_resetPending;
    scheduleSync();
}

void TranscriptPane::scrollToLatest()
{
    // Stopping the spacer first keeps its frames from moving the view against the jump.
    m_spacer.stop();
    m_pin.scrollToLatest(m_session && !m_session->messages().isEmpty());
    scheduleSync();
}

void TranscriptPane::scheduleSync()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    // A frame-delayed start (time still remaining) is pulled forward to the next turn. A
    // zero-delay start already due is left alone.
    if (!m_syncTimer.isActive() || m_syncTimer.remainingTime() > 0)
        m_syncTimer.start(0);
}

void TranscriptPane::scheduleFrameSync()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    // Changes to messages (a reply's deltas, a tool's output) that arrive within a frame of the last
    // pass wait for the next frame and are applied together: one render per frame, however fast the
    // engine sends. Anything else (a new message, the user's scrolling) still goes on the next turn.
    if (m_syncTimer.isActive())
        return;
    // With no pass yet, a full frame counts as elapsed. Example: last pass 5 ms ago → timer 11 ms;
    // 20 ms ago → 0 ms.
    const qint64 since = m_lastPass.isValid() ? m_lastPass.elapsed() : kFrameMs;
    m_syncTimer.start(int(std::max<qint64>(0, kFrameMs - since)));
}

void TranscriptPane::sync()
{
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    // The pass runs now, so a pending timer would only cause a redundant one.
    m_syncTimer.stop();
    m_syncing = true;
    for (int pass = 0; pass < kMaxPassesPerSync; ++pass) {
        m_syncAgain = false;
        // A pass whose handlers changed the pin's layout, tokens or content identity runs again,
        // so the container ends on settled inputs.
        const InputsKey before = inputsKey();
        runPass();
        if (inputsKey() != before)
            m_syncAgain = true;
        if (!m_syncAgain)
            break;
    }
    m_syncing = false;
    // Read by scheduleFrameSync to space message changes one frame apart.
    m_lastPass.start();
    // Still moving after the last pass (an animation frame, a late report): finish on the next turn.
    if (m_syncAgain)
        m_syncTimer.start(0);
    else
        m_ahead->schedule();
    updateButton();
}

bool TranscriptPane::isBuildingAhead() const
{
    return m_ahead->isBuilding();
}

void TranscriptPane::runPass()
{
    m_rows.update();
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
    // The position is taken before the container updates, so arrange() can put the view back after
    // heights change; a true result asks for another pass.
    const TranscriptViewAnchor::Position before = m_anchor->position();
    m_area->update(buildInputs());
    // The bottom is kept only while following is neither paused by the user nor replaced by a pin.
    const bool keepsBottom = !m_pin.userPausedTranscriptAutoScroll() && !m_pin.pinnedMessageID();
    if (m_anchor->arrange(before, keepsBottom, viewportHeight))
        m_syncAgain = true;
    runHandlers();
    // The reset of a newly shown session comes after the change handlers, so its request to open
    // at the end is the one that stands.
    if (m_resetPending) {
        m_resetPending = false;
        m_spacer.stop();
        // A message sent to the session just shown, before this pass, is still pinned: the arming
        // (or the pin the handlers made of it) outlives the reset. One armed before the switch is
        // the previous session's and goes with it.
        const bool armedHere = std::exchange(m_armedForShownSession, false);
        const bool stillArmed = armedHere && m_pin.pendingPinUserMessage();
        std::optional<QUuid> sent;
        if (armedHere)
            sent = m_pin.pinnedMessageID() ? m_pin.pinnedMessageID() : m_pin.pendingSubmittedPinMessageID();
        // The sent id is read before resetTranscript and pinned again after it. A pinned id is
        // preferred over a pending submitted one.
        m_pin.resetTranscript(m_session && !m_session->messages().isEmpty());
        if (sent)
            m_pin.pinSubmittedMessage(*sent);
        else if (stillArmed)
            m_pin.armForNextUserMessage();
        // Metrics reported before the reset describe the previous session's layout.
        m_pendingMetrics.reset();
    }
    if (m_spacer.start(reduceMotion()))
        m_syncAgain = true;
    // Cleared before applying: applyMetrics may schedule, which during a pass only sets
    // m_syncAgain.
    if (const std::optional<TranscriptScrollMetrics> metrics = std::exchange(m_pendingMetrics, std::nullopt))
        applyMetrics(*metrics);
}

void TranscriptPane::applyMetrics(const TranscriptScrollMetrics& metrics)
{
    if (m_pin.handleTranscriptScrollMetrics(metrics))
        scheduleSync();
}

QWidget* TranscriptPane::rowForID(const QUuid& id) const
{
    return m_rows.rowForID(id);
}

bool TranscriptPane::isBuildingRows() const
{
    return m_rows.isTakingInOlderItems();
}

void TranscriptPane::followBand()
{
    // A pass places the band itself; this handles scrolling between passes.
    if (m_syncing)
        return;
    const int viewportHeight = std::max(1, m_area->viewport()->height());
    const int bandBefore = m_content->column().bandTop();
    m_anchor->followView(viewportHeight);
    // The builder is told how far the band moved, in pixels, against one viewport height.
    m_ahead->viewMoved(std::abs(m_content->column().bandTop() - bandBefore), viewportHeight);
    if (m_content->column().needsLayout())
        sync();
}

void TranscriptPane::refreshChrome()
{
    const bool empty = !m_session || m_session->messages().isEmpty();
    if (empty && m_session) {
        const QString text =
            QStringLiteral("New chat with ") + m_session->workspace().name + QStringLiteral(". Type below.");
        auto* label = qobject_cast<QLabel*>(m_content->emptyState());
        // The label is made once and then only has its text replaced, for example when the
        // workspace name changes.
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
        // The cached "activityText" property lets the factory update the indicator only when the
        // text flips between Thinking and Stopping.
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
    // While a divider is dragged, the width stays at the last one seen outside a resize, so rows
    // do not rewrap on every step. A drag before any pass has no stable width yet and uses the
    // live one.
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
    // The same key that sync() compares supplies the identities given to the container.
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
    return in;
}

TranscriptPane::InputsKey TranscriptPane::inputsKey()
{
    InputsKey key;
    key.content = contentIdentity();
    // The pin offset is an int; layoutIdentity takes it as a double in half pixels.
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
    // The rows' signature (session, active turn, width bucket) plus "_g" row generation "."
    // content height generation; bumping either counter changes the identity.
    return m_rows.signature().identity(m_sessionID, active,
                                       TranscriptIdentity::widthBucket(effectiveWidth())) +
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
        // The rows supply the last message's hash, so the content is not hashed again here.
        facts.lastContentHash = m_rows.lastContentHash();
    }
    facts.turnActive = m_session && m_session->turnStatus() != ChatTurnStatus::ready;
    m_pin.takeLayout(facts);
}

void TranscriptPane::updateButton()
{
    const bool shows = m_pin.showsScrollToBottomButton(m_session && !m_session->messages().isEmpty());
    // The button animates in and out unless reduced motion is asked for.
    m_button->setShown(shows, !reduceMotion());
}

std::optional<int> TranscriptPane::rowTop(const QUuid& id) const
{
    return m_content->itemTop(m_rows.columnIndex(id));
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
    // The button sits at the pane's horizontal centre, kButtonGap above its bottom edge.
    m_button->place(width() / 2, height(), kButtonGap);
    scheduleSync();
}
