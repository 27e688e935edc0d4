#pragma once

#include "transcript/ToolActivityGroupState.h"

#include <QHash>
#include <QUuid>

#include <optional>

// The view state of transcript rows that must outlive the rows themselves: a row far from what is
// shown is released and built again when the user comes back, and must then look and behave as it
// did. Kept by the transcript's identities (a group's first message id) for one chat; no widget here.
class TranscriptKeptState
{
public:
    std::optional<ToolActivityGroupState> group(const QUuid& groupID) const;
    void setGroup(const QUuid& groupID, const ToolActivityGroupState& state);

    void clear();

private:
    QHash<QUuid, ToolActivityGroupState> m_groups;
};
