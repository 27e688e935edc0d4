#include "transcript/TranscriptKeptState.h"

std::optional<ToolActivityGroupState> TranscriptKeptState::group(const QUuid& groupID) const
{
    const auto it = m_groups.constFind(groupID);
    return it == m_groups.constEnd() ? std::nullopt : std::optional<ToolActivityGroupState>(*it);
}

void TranscriptKeptState::setGroup(const QUuid& groupID, const ToolActivityGroupState& state)
{
    m_groups.insert(groupID, state);
}

void TranscriptKeptState::clear()
{
    m_groups.clear();
}
