#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <span>

// What a tool activity group derives from its run of messages, and its expansion: a small state
// machine over (expanded, user toggled). The group opens by itself when a call needs the user or went
// wrong and closes when every call has completed, until the user toggles it once; every change of the
// expansion is announced first so the transcript can keep the visible content in place. No widget
// here, so the rules are tested on their own.
//
// A run can hold thousands of calls, one arriving at a time: the state keeps a tally of the calls'
// states and a fingerprint of the status signature, brought up to date one message at a time
// (setMessage), so a call added or changed costs the same whatever the run's length.
class ToolActivityGroupState
{
public:
    // Derived values, recomputed from the messages each time.
    static QList<ToolInvocation> invocations(std::span<const ChatMessage> messages);
    // "N tool call(s)": invocations counted, or messages when there are none.
    static QString title(std::span<const ChatMessage> messages);
    // awaitingApproval > error > denied > cancelled > running > pending > completed.
    static ToolInvocation::State summaryState(std::span<const ChatMessage> messages);
    // "id:state" per invocation joined by "|": changes with calls and states, never with output.
    static QString statusSignature(std::span<const ChatMessage> messages);
    static bool needsAttention(std::span<const ChatMessage> messages);
    static bool isAttentionState(ToolInvocation::State state);

    // Starts from the messages as first shown: expanded when they need attention, latch clear.
    explicit ToolActivityGroupState(std::span<const ChatMessage> messages);

    bool isExpanded() const { return m_expanded; }
    bool userToggled() const { return m_userToggled; }
    // A fingerprint of the status signature: equal signatures give equal values, and different ones
    // different values (up to a 64-bit hash collision).
    quint64 signature() const { return m_tally.signature; }
    // The derived values of the run as last given, from the tally.
    QString title() const;
    ToolInvocation::State summaryState() const;

    // The header was pressed: announce, latch, invert.
    void toggleExpanded(const std::function<void()>& preserveLayout);
    // New messages for the group. Runs the automatic rule only when the status signature changed;
    // returns whether the expansion changed.
    bool setMessages(std::span<const ChatMessage> messages, const std::function<void()>& preserveLayout);
    // The message at `index` of a run now `count` long was appended (`before` null) or changed from
    // `before`; the others are as last given. Otherwise as setMessages.
    bool setMessage(int index, const ChatMessage* before, const ChatMessage& after, int count,
                    const std::function<void()>& preserveLayout);

private:
    struct Tally
    {
        std::array<int, 7> states{}; // calls per state
        int calls = 0;
        int messages = 0;
        quint64 signature = 0;

        void add(int index, const ChatMessage& message, int sign);
    };
    static Tally tally(std::span<const ChatMessage> messages);
    // Runs the automatic rule when the signature moved from `before`.
    bool settle(quint64 before, const std::function<void()>& preserveLayout);

    bool m_expanded;
    bool m_userToggled = false;
    Tally m_tally;
};
