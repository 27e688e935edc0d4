/*
 * Keeps one chat's message list and the state of its current turn, changed by the engine's events.
 * A turn starts with `beginTurn`, which appends the user's message. Reply text streams into one
 * assistant message, and tool events create or update tool messages found by canonical tool-call
 * id. A finish, error, interruption or cancel returns the turn to ready. Events carrying another
 * turn's id are dropped, and streamed text is dropped while cancelling. `m_indexByID` maps message
 * ids to positions, and `m_contentMirrorsOutput` marks tool messages whose content shows their
 * output. Signals are emitted only when a value really changed.
 */
#include "engine/ChatSession.h"

#include "engine/CanonicalText.h"
#include "platform/TextUtils.h"

#include <algorithm>

ChatSession::ChatSession(const Workspace& workspace, const QString& sessionID, const ChatModel& selectedModel,
                         QObject* parent)
    : QObject(parent), m_workspace(workspace), m_sessionID(sessionID), m_selectedModel(selectedModel)
{}

void ChatSession::setMessages(const QList<ChatMessage>& messages)
{
    // The title is read only when the list changed, since reading it can walk graphemes.
    const bool changed = m_messages != messages;
    const QString oldTitle = changed ? title() : QString();
    m_messages = messages;
    // The index and the mirror markers are rebuilt on every call, since the markers referred to
    // the old entries.
    rebuildIndex();
    m_contentMirrorsOutput.clear();
    if (!changed)
        return;
    Q_EMIT messagesReset();
    if (title() != oldTitle)
        Q_EMIT titleChanged();
}

int ChatSession::indexOfMessage(const QUuid& id) const
{
    // An unknown id gives -1.
    return m_indexByID.value(id, -1);
}

void ChatSession::setSelectedModel(const ChatModel& model)
{
    const bool changed = m_selectedModel != model;
    m_selectedModel = model;
    if (changed)
        Q_EMIT selectedModelChanged();
}

int ChatSession::toolMessageIndex(const QString& toolCallID) const
{
    // Looked up by canonical key, so two Unicode spellings of one id find the same message.
    const auto found = m_toolMessageIDsByCallID.constFind(CanonicalText::key(toolCallID));
    if (found == m_toolMessageIDsByCallID.cend())
        return -1;
    return indexOfMessage(*found);
}

QString ChatSession::title() const
{
    const QString untitled = QStringLiteral("Untitled");
    for (const ChatMessage& message : m_messages) {
        if (message.role != ChatMessage::Role::user)
            continue;
        QString text = TextUtils::trimmed(message.content);
        // Only the first user message counts: if it trims to nothing the chat is untitled,
        // whatever follows.
        if (text.isEmpty())
            return untitled;
        // Finding graphemes reads the whole text first: a pasted megabyte took a fifth of a second,
        // every time the tab was drawn. A title needs 25 of them; a long text is read by its head
        // (26 boundaries in the head, the last maybe inside a grapheme the cut split, are 25 whole).
        constexpr qsizetype headChars = 4096;
        // A 10,000-character text whose first 4096 characters hold 26 graphemes is cut to them; a
        // 24-grapheme text is returned whole.
        if (text.size() > headChars && TextUtils::graphemeCount(text.first(headChars)) >= 26)
            text.truncate(headChars);
        else if (TextUtils::graphemeCount(text) < 25)
            return text;
        // A 30-grapheme title keeps 23 graphemes, loses trailing spaces and tabs, and ends with an
        // ellipsis.
        QString head = TextUtils::graphemePrefix(text, 23);
        qsizetype end = head.size();
        while (end > 0 && (head.at(end - 1) == QLatin1Char(' ') || head.at(end - 1) == QLatin1Char('\t')))
            --end;
        head.truncate(end);
        return head + QChar(0x2026);
    }
    return untitled;
}

QString ChatSession::beginTurn(const QString& text, const QString& turnID)
{
    // The user's message is appended first, and the turn's tool set is emptied so a later cancel
    // touches only this turn's tool calls.
    append(ChatMessage::make(ChatMessage::Role::user, text));
    m_turnToolMessages.clear();
    setCurrentTurnID(turnID);
    setCurrentAssistantID(std::nullopt);
    setTurnStatus(ChatTurnStatus::submitted);
    return turnID;
}

void ChatSession::beginStreaming(const std::optional<QString>& turnID)
{
    if (!turnAccepts(turnID))
        return;
    setTurnStatus(ChatTurnStatus::streaming);
    // Clearing the assistant id makes the next delta start a fresh assistant message.
    setCurrentAssistantID(std::nullopt);
}

void ChatSession::appendAssistantDelta(const QString& text, const std::optional<QString>& turnID)
{
    if (!turnAccepts(turnID))
        return;
    // A delta arriving before `beginStreaming` still moves the turn from submitted to streaming.
    if (m_turnStatus == ChatTurnStatus::submitted)
        setTurnStatus(ChatTurnStatus::streaming);
    // With no open assistant message, the delta becomes a new one holding this text.
    if (!m_currentAssistantID) {
        ChatMessage message = ChatMessage::make(ChatMessage::Role::assistant, text);
        const QUuid id = message.id;
        append(std::move(message));
        setCurrentAssistantID(id);
        return;
    }
    const int index = indexOfMessage(*m_currentAssistantID);
    if (index < 0)
        return; // the list was replaced under the stream
    // Later deltas extend the open message in place and report its index.
    m_messages[index].content.append(text);
    Q_EMIT messageChanged(index);
}

void ChatSession::finishTurn(const std::optional<QString>& turnID)
{
    // Uses `turnMatches`, so a finish is honoured while cancelling, and one without a turn id
    // always ends the turn.
    if (!turnMatches(turnID))
        return;
    endTurn();
}

std::optional<QString> ChatSession::beginCancel()
{
    // Cancelling only starts from submitted or streaming with a known turn; the stopped turn's id
    // is returned, otherwise nothing.
    const bool running =
        m_turnStatus == ChatTurnStatus::submitted || m_turnStatus == ChatTurnStatus::streaming;
    if (!running || !m_currentTurnID)
        return std::nullopt;
    setTurnStatus(ChatTurnStatus::cancelling);
    setCurrentAssistantID(std::nullopt);
    // An approval asked for by a turn being stopped can no longer be given: its card loses Allow and
    // Deny at once rather than offering buttons the engine will not listen to.
    cancelTurnToolCalls({ToolInvocation::State::awaitingApproval});
    return m_currentTurnID;
}

void ChatSession::interruptTurn()
{
    // Nothing happens when no turn is running or no turn id is set.
    if (m_turnStatus == ChatTurnStatus::ready || !m_currentTurnID)
        return;
    if (m_turnStatus == ChatTurnStatus::cancelling) {
        endTurn(); // the user stopped it already: stopped is what it is
        return;
    }
    // Every unfinished tool call of the turn is cancelled before the error entry is appended.
    cancelTurnToolCalls({ToolInvocation::State::pending, ToolInvocation::State::awaitingApproval,
                         ToolInvocation::State::running});
    setCurrentAssistantID(std::nullopt);
    append(ChatMessage::make(ChatMessage::Role::error, interruptedMessage()));
    endTurn();
}

QString ChatSession::interruptedMessage()
{
    return QStringLiteral("Interrupted: the engine stopped before this reply finished.");
}

void ChatSession::cancelTurnToolCalls(std::initializer_list<ToolInvocation::State> states)
{
    // Only tool messages noted during this turn are visited; ids no longer in the list are
    // skipped.
    for (const QUuid& id : std::as_const(m_turnToolMessages)) {
        const int index = indexOfMessage(id);
        if (index < 0 || !m_messages.at(index).toolInvocation)
            continue;
        ToolInvocation& invocation = *m_messages[index].toolInvocation;
        if (std::find(states.begin(), states.end(), invocation.state) == states.end())
            continue;
        invocation.state = ToolInvocation::State::cancelled;
        Q_EMIT messageChanged(index);
    }
}

void ChatSession::applyToolCall(const QString& toolCallID, const QString& toolName, const QString& input,
                                const std::optional<QString>& stateWord,
                                const std::optional<QString>& riskReason,
                                const std::optional<QString>& turnID)
{
    applyToolEvent(ToolEvent::call, toolCallID, toolName, input, stateWord, riskReason, turnID);
}

void ChatSession::applyToolProgress(const QString& toolCallID, const QString& toolName, const QString& text,
                                    const std::optional<QString>& stateWord,
                                    const std::optional<QString>& turnID)
{
    // A progress event without a state word counts as running.
    applyToolEvent(ToolEvent::progress, toolCallID, toolName, text,
                   stateWord.value_or(QStringLiteral("running")), std::nullopt, turnID);
}

void ChatSession::applyToolResult(const QString& toolCallID, const QString& toolName, const QString& output,
                                  const std::optional<QString>& stateWord,
                                  const std::optional<QString>& errorText,
                                  const std::optional<QString>& turnID)
{
    // An explicit state word wins; otherwise error text gives "error", and its absence
    // "completed".
    const QString word =
        stateWord ? *stateWord : (errorText ? QStringLiteral("error") : QStringLiteral("completed"));
    applyToolEvent(ToolEvent::result, toolCallID, toolName, output, word, errorText, turnID);
}

void ChatSession::appendError(const QString& message, const std::optional<QString>& turnID)
{
    // Errors use `turnMatches`, so they are recorded even while cancelling, and they always end
    // the turn.
    if (!turnMatches(turnID))
        return;
    append(ChatMessage::make(ChatMessage::Role::error, message));
    endTurn();
}

bool ChatSession::turnMatches(const std::optional<QString>& turnID) const
{
    // An event without a turn id matches any state, even when no turn is running.
    if (!turnID)
        return true;
    // Turn ids compare by canonical text, so two spellings of the same id match.
    return m_currentTurnID && CanonicalText::equal(*m_currentTurnID, *turnID);
}

bool ChatSession::turnAccepts(const std::optional<QString>& turnID) const
{
    // Cancelling blocks streamed text but not finishes, errors or tool events, which check
    // `turnMatches` alone.
    return turnMatches(turnID) && m_turnStatus != ChatTurnStatus::cancelling;
}

void ChatSession::setTurnStatus(ChatTurnStatus status)
{
    if (m_turnStatus == status)
        return;
    m_turnStatus = status;
    Q_EMIT turnStatusChanged();
}

void ChatSession::setCurrentAssistantID(const std::optional<QUuid>& id)
{
    if (m_currentAssistantID == id)
        return;
    m_currentAssistantID = id;
    Q_EMIT currentAssistantIDChanged();
}

void ChatSession::setCurrentTurnID(const std::optional<QString>& id)
{
    const bool changed = m_currentTurnID != id;
    m_currentTurnID = id;
    if (changed)
        Q_EMIT currentTurnIDChanged();
}

void ChatSession::endTurn()
{
    // A stopped turn leaves no tool call looking as if it still ran or still waited for an answer.
    if (m_turnStatus == ChatTurnStatus::cancelling)
        cancelTurnToolCalls({ToolInvocation::State::pending, ToolInvocation::State::awaitingApproval,
                             ToolInvocation::State::running});
    // Cleared after cancelling, because `cancelTurnToolCalls` walks this set.
    m_turnToolMessages.clear();
    setCurrentAssistantID(std::nullopt);
    setCurrentTurnID(std::nullopt);
    // The status changes last, so observers of its signal see the ids already cleared.
    setTurnStatus(ChatTurnStatus::ready);
}

int ChatSession::append(ChatMessage message)
{
    // Only a user message can change the title, so the title is computed twice only for those.
    const bool mayRetitle = message.role == ChatMessage::Role::user;
    const QString oldTitle = mayRetitle ? title() : QString();
    const int index = static_cast<int>(m_messages.size());
    // A duplicate id keeps the index of its first occurrence, as `rebuildIndex` does.
    if (!m_indexByID.contains(message.id))
        m_indexByID.insert(message.id, index);
    m_messages.append(std::move(message));
    Q_EMIT messageAppended(index);
    if (mayRetitle && title() != oldTitle)
        Q_EMIT titleChanged();
    return index;
}

void ChatSession::applyToolEvent(ToolEvent event, const QString& toolCallID, const QString& toolName,
                                 const QString& text, const std::optional<QString>& stateWord,
                                 const std::optional<QString>& detail, const std::optional<QString>& turnID)
{
    // Tool events use `turnMatches`, so they still update tool cards while a turn is cancelling.
    if (!turnMatches(turnID))
        return;
    // Any tool event closes the open assistant message, so text after a tool call starts a new
    // one.
    setCurrentAssistantID(std::nullopt);
    const ToolInvocation::State state = ToolInvocation::stateFromWire(stateWord);
    int index = toolMessageIndex(toolCallID);
    // A recorded id that now names some other kind of message (a replaced list reusing ids) does not
    // count: the event gets a tool message of its own.
    if (index >= 0 && !m_messages.at(index).toolInvocation)
        index = -1;

    // A new tool message's content is the event text; for progress and result that text is the
    // output, so it is marked as mirroring.
    if (index < 0) {
        ToolInvocation invocation;
        invocation.id = toolCallID;
        invocation.name = toolName;
        invocation.state = state;
        switch (event) {
        case ToolEvent::call:
            invocation.input = text;
            invocation.riskReason = detail;
            break;
        case ToolEvent::progress:
            invocation.output = text;
            break;
        case ToolEvent::result:
            invocation.output = text;
            invocation.errorText = detail;
            break;
        }
        ChatMessage message = ChatMessage::make(ChatMessage::Role::toolCall, text, std::move(invocation));
        const QUuid id = message.id;
        if (event != ToolEvent::call)
            m_contentMirrorsOutput.insert(id);
        // Inserting replaces any earlier mapping for this canonical id, so the newest message
        // wins.
        m_toolMessageIDsByCallID.insert(CanonicalText::key(toolCallID), id);
        noteTurnToolMessage(id);
        append(std::move(message));
        Q_EMIT toolMessageIDsByCallIDChanged();
        return;
    }

    ChatMessage& message = m_messages[index];
    // A message updated during a turn joins that turn's set even if an earlier turn created it.
    noteTurnToolMessage(message.id);
    ToolInvocation& invocation = *message.toolInvocation;
    invocation.state = state;
    switch (event) {
    case ToolEvent::call:
        invocation.name = toolName;
        invocation.input = text;
        invocation.riskReason = detail;
        // A call event resets the content to the input and stops mirroring the output.
        message.content = text;
        m_contentMirrorsOutput.remove(message.id);
        break;
    case ToolEvent::progress:
        invocation.output.append(text);
        // After a call with input "ls", progress "a" then "b" gives content "a" (the whole
        // output), then "ab".
        if (m_contentMirrorsOutput.contains(message.id)) {
            message.content.append(text);
        } else {
            message.content = invocation.output;
            m_contentMirrorsOutput.insert(message.id);
        }
        break;
    case ToolEvent::result:
        invocation.name = toolName;
        // A result replaces the output rather than extending it.
        invocation.output = text;
        invocation.errorText = detail;
        message.content = text;
        m_contentMirrorsOutput.insert(message.id);
        break;
    }
    Q_EMIT messageChanged(index);
}

void ChatSession::noteTurnToolMessage(const QUuid& id)
{
    // Tool messages arriving outside a turn are not recorded.
    if (m_currentTurnID)
        m_turnToolMessages.insert(id);
}

void ChatSession::rebuildIndex()
{
    m_indexByID.clear();
    m_indexByID.reserve(m_messages.size());
    for (int i = 0; i < m_messages.size(); ++i) {
        // When ids repeat, the first position wins.
        if (!m_indexByID.contains(m_messages.at(i).id))
            m_indexByID.insert(m_messages.at(i).id, i);
    }
}
