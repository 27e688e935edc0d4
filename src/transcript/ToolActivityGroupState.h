#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>

#include <functional>

// What a tool activity group derives from its run of messages, and its expansion: a small state
// machine over (expanded, user toggled). The group opens by itself when a call needs the user or went
// wrong and closes when every call has completed, until the user toggles it once; every change of the
// expansion is announced first so the transcript can keep the visible content in place. No widget
// here, so the rules are tested on their own.
class ToolActivityGroupState
{
public:
    // Derived values, recomputed from the messages each time.
    static QList<ToolInvocation> invocations(const QList<ChatMessage>& messages);
    // "N tool call(s)": invocations counted, or messages when there are none.
    static QString title(const QList<ChatMessage>& messages);
    // awaitingApproval > error > denied > cancelled > running > pending > completed.
    static ToolInvocation::State summaryState(const QList<ChatMessage>& messages);
    // "id:state" per invocation joined by "|": changes with calls and states, never with output.
    static QString statusSignature(const QList<ChatMessage>& messages);
    static bool needsAttention(const QList<ChatMessage>& messages);
    static bool isAttentionState(ToolInvocation::State state);
    static bool isFinishedState(ToolInvocation::State state);

    // Starts from the messages as first shown: expanded when they need attention, latch clear.
    explicit ToolActivityGroupState(const QList<ChatMessage>& messages);

    bool isExpanded() const { return m_expanded; }
    bool userToggled() const { return m_userToggled; }
    const QString& signature() const { return m_signature; }

    // The header was pressed: announce, latch, invert.
    void toggleExpanded(const std::function<void()>& preserveLayout);
    // New messages for the group. Runs the automatic rule only when the status signature changed;
    // returns whether the expansion changed.
    bool setMessages(const QList<ChatMessage>& messages, const std::function<void()>& preserveLayout);

private:
    bool m_expanded;
    bool m_userToggled = false;
    QString m_signature;
};
