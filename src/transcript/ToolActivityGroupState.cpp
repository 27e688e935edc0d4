/*
 * Derives a tool group's title, summary state and status signature from its messages, and holds
 * the expansion together with a latch recording that the user toggled it. Every derived value is
 * recomputed from the messages on each call. setMessages applies the automatic open or close rule
 * only when the signature changes. Once the latch is set, only toggleExpanded changes the
 * expansion.
 */
#include "transcript/ToolActivityGroupState.h"

#include <QSet>

#include <algorithm>

using State = ToolInvocation::State;

QList<ToolInvocation> ToolActivityGroupState::invocations(const QList<ChatMessage>& messages)
{
    QList<ToolInvocation> result;
    for (const auto& m : messages)
        if (m.toolInvocation)
            result.append(*m.toolInvocation);
    return result;
}

QString ToolActivityGroupState::title(const QList<ChatMessage>& messages)
{
    qsizetype n = 0;
    for (const auto& m : messages)
        if (m.toolInvocation)
            ++n;
    // With no invocations, the messages themselves are counted: two plain messages give "2 tool
    // calls".
    if (n == 0)
        n = messages.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" tool call") : QStringLiteral(" tool calls"));
}

State ToolActivityGroupState::summaryState(const QList<ChatMessage>& messages)
{
    // The first state present in this order wins. An empty list, or one without invocations,
    // reports completed.
    static const State precedence[] = {State::awaitingApproval, State::error,   State::denied,
                                       State::cancelled,        State::running, State::pending};
    QSet<State> present;
    for (const auto& m : messages)
        if (m.toolInvocation)
            present.insert(m.toolInvocation->state);
    for (State s : precedence)
        if (present.contains(s))
            return s;
    return State::completed;
}

QString ToolActivityGroupState::statusSignature(const QList<ChatMessage>& messages)
{
    QString signature;
    for (const auto& m : messages) {
        if (!m.toolInvocation)
            continue;
        if (!signature.isEmpty())
            signature.append(u'|');
        // Two calls give "id1:state|id2:state" in message order. Output does not appear, so
        // streamed output alone leaves the signature unchanged.
        signature.append(m.toolInvocation->id + u':' +
                         ToolInvocation::stateRawValue(m.toolInvocation->state));
    }
    return signature;
}

bool ToolActivityGroupState::isAttentionState(State state)
{
    return state == State::awaitingApproval || state == State::error || state == State::denied ||
           state == State::cancelled;
}

bool ToolActivityGroupState::isFinishedState(State state)
{
    return state == State::completed || state == State::error || state == State::denied ||
           state == State::cancelled;
}

bool ToolActivityGroupState::needsAttention(const QList<ChatMessage>& messages)
{
    for (const auto& m : messages)
        if (m.toolInvocation && isAttentionState(m.toolInvocation->state))
            return true;
    return false;
}

ToolActivityGroupState::ToolActivityGroupState(const QList<ChatMessage>& messages)
    : m_expanded(needsAttention(messages)), m_signature(statusSignature(messages))
{}

void ToolActivityGroupState::toggleExpanded(const std::function<void()>& preserveLayout)
{
    if (preserveLayout)
        preserveLayout();
    m_userToggled = true;
    m_expanded = !m_expanded;
}

bool ToolActivityGroupState::setMessages(const QList<ChatMessage>& messages,
                                         const std::function<void()>& preserveLayout)
{
    QString signature = statusSignature(messages);
    // An unchanged signature means only output changed, so the automatic rule does not run.
    if (signature == m_signature)
        return false;
    m_signature = std::move(signature);
    // The new signature is still recorded, so a later update compares against the latest states.
    if (m_userToggled)
        return false;
    bool target = m_expanded;
    if (isAttentionState(summaryState(messages))) {
        target = true;
    } else {
        const auto calls = invocations(messages);
        // At least one call is required, so a group without invocations keeps its current
        // expansion instead of closing.
        const bool allFinished =
            !calls.isEmpty() &&
            std::all_of(calls.begin(), calls.end(), [](const auto& c) { return isFinishedState(c.state); });
        if (allFinished)
            target = false;
    }
    if (target == m_expanded)
        return false;
    // The layout is preserved before the flip, so the transcript can anchor what is visible.
    if (preserveLayout)
        preserveLayout();
    m_expanded = target;
    return true;
}
