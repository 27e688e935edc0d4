#pragma once

#include "transcript/tools/ToolActivityGroupState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <unordered_map>

class CopyFeedback;
class QWidget;

// The view state of transcript rows that must outlive the rows themselves: a row far from what is
// shown is released and built again when the user comes back, and must then look and behave as it
// did. Kept by the transcript's identities (a group's first message id, a message id and the copy
// button's name in its row) for one chat; it holds no widget.
class TranscriptKeptState
{
public:
    TranscriptKeptState();
    ~TranscriptKeptState();
    TranscriptKeptState(const TranscriptKeptState&) = delete;
    TranscriptKeptState& operator=(const TranscriptKeptState&) = delete;

    std::optional<ToolActivityGroupState> group(const QUuid& groupID) const;
    void setGroup(const QUuid& groupID, const ToolActivityGroupState& state);

    // The feedback of the copy button `name` of the message's row, made on first use.
    CopyFeedback* copyFeedback(const QUuid& messageID, const QString& name);
    // Every named copy button in `row` (a message's row) shows the feedback kept for it.
    void keepCopyFeedback(QWidget* row, const QUuid& messageID);

    // The selection in each selectable text of the item's row, anchor and extent, taken as the row
    // goes; a row built again for the item gets them back. The texts are told apart by their order
    // in the row, which a row built from the same content repeats.
    void keepSelections(QWidget* row, const QUuid& itemID);
    void restoreSelections(QWidget* row, const QUuid& itemID);
    bool hasSelections(const QUuid& itemID) const { return m_selections.contains(itemID); }

    void clear();

private:
    struct Selection
    {
        int text = 0; // the text's place among the row's selectable texts
        int anchor = 0;
        int position = 0;
    };

    QHash<QUuid, ToolActivityGroupState> m_groups;
    QHash<QUuid, QList<Selection>> m_selections;
    std::unordered_map<QString, std::unique_ptr<CopyFeedback>> m_copies;
};
