/*
 * Maps tool-call states to and from two sets of words: the raw values, which match the enum names
 * one for one, and the engine's wire words, where several words can stand for one state. Each
 * lookup is a linear scan over a small constant table.
 */
#include "engine/ToolInvocation.h"

#include <array>
#include <utility>

namespace {

using State = ToolInvocation::State;

constexpr std::array<std::pair<State, QStringView>, 7> rawValues{{
    {State::pending, u"pending"},
    {State::awaitingApproval, u"awaitingApproval"},
    {State::running, u"running"},
    {State::completed, u"completed"},
    {State::error, u"error"},
    {State::denied, u"denied"},
    {State::cancelled, u"cancelled"},
}};

// Nine wire words for seven states: "output_available" also means completed and "output_error"
// also means error, so this table only converts from the wire and never back to it.
constexpr std::array<std::pair<QStringView, State>, 9> wireWords{{
    {u"pending", State::pending},
    {u"awaiting_approval", State::awaitingApproval},
    {u"running", State::running},
    {u"completed", State::completed},
    {u"output_available", State::completed},
    {u"error", State::error},
    {u"output_error", State::error},
    {u"denied", State::denied},
    {u"cancelled", State::cancelled},
}};

} // namespace

ToolInvocation::State ToolInvocation::stateFromWire(const std::optional<QString>& word)
{
    if (!word)
        return State::running;
    for (const auto& [text, state] : wireWords) {
        if (*word == text)
            return state;
    }
    return State::running;
}

QString ToolInvocation::stateRawValue(State state)
{
    for (const auto& [candidate, text] : rawValues) {
        if (candidate == state)
            return text.toString();
    }
    // Reached only for a State value that is not one of the seven listed; the raw value is then an
    // empty string.
    return QString();
}

std::optional<ToolInvocation::State> ToolInvocation::stateFromRawValue(QStringView raw)
{
    for (const auto& [state, text] : rawValues) {
        if (raw == text)
            return state;
    }
    return std::nullopt;
}
