/*
 * Derives what a tool-call group shows: a title, one summary state and whether it is expanded. The
 * static functions recompute from a span of messages; an instance keeps a Tally of per-state
 * counts and an order-sensitive signature, rebuilt by setMessages() or patched for one message by
 * setMessage(). Both go through settle(), which, only when the signature changed and the user has
 * not toggled, opens the group for attention states or closes it once every call has finished,
 * calling preserveLayout first.
 */
#include "transcript/tools/ToolActivityGroupState.h"

#include <QSet>

#include <algorithm>

using State = ToolInvocation::State;

QList<ToolInvocation> ToolActivityGroupState::invocations(std::span<const ChatMessage> messages)
{
    QList<ToolInvocation> result;
    for (const auto& m : messages)
        if (m.toolInvocation)
            result.append(*m.toolInvocation);
    return result;
}

QString ToolActivityGroupState::title(std::span<const ChatMessage> messages)
{
    qsizetype n = 0;
    for (const auto& m : messages)
        if (m.toolInvocation)
            ++n;
    // With no tool calls the count falls back to all messages: three such messages give "3 tool
    // calls", while a single call gives "1 tool call".
    if (n == 0)
        n = qsizetype(messages.size());
    return QString::number(n) + (n == 1 ? QStringLiteral(" tool call") : QStringLiteral(" tool calls"));
}

State ToolActivityGroupState::summaryState(std::span<const ChatMessage> messages)
{
    static const State precedence[] = {State::awaitingApproval, State::error,   State::denied,
                                       State::cancelled,        State::running, State::pending};
    QSet<State> present;
    for (const auto& m : messages)
        if (m.toolInvocation)
            present.insert(m.toolInvocation->state);
    // The first state present in precedence order wins; an empty group or one with only completed
    // calls reports completed.
    for (State s : precedence)
        if (present.contains(s))
            return s;
    return State::completed;
}

QString ToolActivityGroupState::statusSignature(std::span<const ChatMessage> messages)
{
    QString signature;
    for (const auto& m : messages) {
        if (!m.toolInvocation)
            continue;
        if (!signature.isEmpty())
            signature.append(u'|');
        // Entries read "id:state", joined by '|' in message order; messages without a call add
        // nothing.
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

bool ToolActivityGroupState::needsAttention(std::span<const ChatMessage> messages)
{
    for (const auto& m : messages)
        if (m.toolInvocation && isAttentionState(m.toolInvocation->state))
            return true;
    return false;
}

namespace {

quint64 mix(int index, quint64 hash)
{
    // splitmix64 of the position and the hash: a change at one position cannot cancel one at another.
    quint64 z = hash + 0x9e3779b97f4a7c15ULL * quint64(index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

void ToolActivityGroupState::Tally::add(int index, const ChatMessage& message, int sign)
{
    // sign is +1 to add a message or −1 to remove it; because of the XOR, a −1 call with the same
    // index and message undoes the +1 call exactly.
    messages += sign;
    if (!message.toolInvocation)
        return;
    const ToolInvocation& call = *message.toolInvocation;
    calls += sign;
    // states is indexed by the enum's underlying value.
    states[std::size_t(call.state)] += sign;
    // The signature lists the calls in order: a call's id and state at its place in the run.
    signature ^= mix(index, qHash(call.id) * 31 + quint64(call.state) + 1);
}

ToolActivityGroupState::Tally ToolActivityGroupState::tally(std::span<const ChatMessage> messages)
{
    Tally t;
    for (std::size_t i = 0; i < messages.size(); ++i)
        t.add(int(i), messages[i], 1);
    return t;
}

ToolActivityGroupState::ToolActivityGroupState(std::span<const ChatMessage> messages)
    : m_expanded(needsAttention(messages)), m_tally(tally(messages))
{}

QString ToolActivityGroupState::title() const
{
    const int n = m_tally.calls > 0 ? m_tally.calls : m_tally.messages;
    return QString::number(n) + (n == 1 ? QStringLiteral(" tool call") : QStringLiteral(" tool calls"));
}

State ToolActivityGroupState::summaryState() const
{
    static const State precedence[] = {State::awaitingApproval, State::error,   State::denied,
                                       State::cancelled,        State::running, State::pending};
    for (State s : precedence)
        if (m_tally.states[std::size_t(s)] > 0)
            return s;
    return State::completed;
}

void ToolActivityGroupState::toggleExpanded(const std::function<void()>& preserveLayout)
{
    // Run before the flip so the layout is captured as it was shown.
    if (preserveLayout)
        preserveLayout();
    // Once the user has toggled, settle() never changes expansion again.
    m_userToggled = true;
    m_expanded = !m_expanded;
}

bool ToolActivityGroupState::setMessages(std::span<const ChatMessage> messages,
                                         const std::function<void()>& preserveLayout)
{
    const quint64 before = m_tally.signature;
    m_tally = tally(messages);
    return settle(before, preserveLayout);
}

bool ToolActivityGroupState::setMessage(int index, const ChatMessage* before, const ChatMessage& after,
                                        int count, const std::function<void()>& preserveLayout)
{
    const quint64 signature = m_tally.signature;
    if (before)
        m_tally.add(index, *before, -1);
    m_tally.add(index, after, 1);
    // count overrides the ±1 bookkeeping of add(), so the message total is whatever the caller
    // gives.
    m_tally.messages = count;
    return settle(signature, preserveLayout);
}

bool ToolActivityGroupState::settle(quint64 before, const std::function<void()>& preserveLayout)
{
    // Ids and states unchanged, or the user has chosen: expansion stays as it is.
    if (m_tally.signature == before || m_userToggled)
        return false;
    bool target = m_expanded;
    if (isAttentionState(summaryState())) {
        target = true;
    } else {
        const int unfinished = m_tally.states[std::size_t(State::pending)] +
                               m_tally.states[std::size_t(State::awaitingApproval)] +
                               m_tally.states[std::size_t(State::running)];
        // Collapses only when calls exist and none is pending, awaiting approval or running; one
        // running call turning completed closes an expanded group, while a group without calls
        // keeps its state.
        if (m_tally.calls > 0 && unfinished == 0)
            target = false;
    }
    if (target == m_expanded)
        return false;
    if (preserveLayout)
        preserveLayout();
    m_expanded = target;
    // True tells the caller that expansion changed.
    return true;
}
