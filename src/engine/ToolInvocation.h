#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// One tool call of the agent, carried by a tool message. The engine names the call by its tool-call id;
// a session keeps at most one tool message per id.
struct ToolInvocation
{
    // Where a call stands. The names are also the raw values; they are not the engine's words, which
    // go through stateFromWire().
    enum class State
    {
        pending,
        awaitingApproval,
        running,
        completed,
        error,
        denied,
        cancelled
    };

    QString id;
    QString name;
    State state = State::pending;
    QString input;  // the tool's input as JSON text, as the engine sent it
    QString output; // output received so far
    std::optional<QString> errorText;
    std::optional<QString> riskReason;

    // The engine's tool-state word ("awaiting_approval", "output_available", ...) as a state. Exact,
    // case-sensitive; an absent or unknown word means running. Never fails.
    static State stateFromWire(const std::optional<QString>& word);

    // The raw value of a state ("awaitingApproval"), and back; only the seven exact names convert.
    static QString stateRawValue(State state);
    static std::optional<State> stateFromRawValue(QStringView raw);

    friend bool operator==(const ToolInvocation&, const ToolInvocation&) = default;
};

inline size_t qHash(ToolInvocation::State state, size_t seed = 0)
{
    return qHash(ToolInvocation::stateRawValue(state), seed);
}

Q_DECLARE_METATYPE(ToolInvocation)
