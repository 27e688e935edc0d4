#include "transcript/TranscriptKeptState.h"

#include "transcript/CopyActionButton.h"
#include "transcript/CopyFeedback.h"

TranscriptKeptState::TranscriptKeptState() = default;

TranscriptKeptState::~TranscriptKeptState() = default;

std::optional<ToolActivityGroupState> TranscriptKeptState::group(const QUuid& groupID) const
{
    const auto it = m_groups.constFind(groupID);
    return it == m_groups.constEnd() ? std::nullopt : std::optional<ToolActivityGroupState>(*it);
}

void TranscriptKeptState::setGroup(const QUuid& groupID, const ToolActivityGroupState& state)
{
    m_groups.insert(groupID, state);
}

CopyFeedback* TranscriptKeptState::copyFeedback(const QUuid& messageID, const QString& name)
{
    std::unique_ptr<CopyFeedback>& feedback =
        m_copies[messageID.toString(QUuid::WithoutBraces) + u'/' + name];
    if (!feedback)
        feedback = std::make_unique<CopyFeedback>();
    return feedback.get();
}

void TranscriptKeptState::keepCopyFeedback(QWidget* row, const QUuid& messageID)
{
    for (CopyActionButton* button : row->findChildren<CopyActionButton*>()) {
        if (!button->objectName().isEmpty())
            button->setFeedback(copyFeedback(messageID, button->objectName()));
    }
}

void TranscriptKeptState::clear()
{
    m_groups.clear();
    m_copies.clear();
}
