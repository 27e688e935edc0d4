/*
 * Keeps the view state of transcript rows alive while the rows themselves are released and
 * rebuilt. It holds three separate stores, each keyed by transcript identities: tool group states
 * by group id, copy feedback objects made on first request and owned here, and text selections
 * recorded per item. Selections are saved with keepSelections from a row about to go and put back
 * with restoreSelections on a row newly built for the same item. The texts are matched by their
 * index among the row's selectable widgets. clear() empties all three stores at once.
 */
#include "transcript/TranscriptKeptState.h"

#include "transcript/CopyActionButton.h"
#include "transcript/CopyFeedback.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The texts of a row a user can select, in the order the row made them.
QList<QWidget*> selectableTexts(QWidget* row)
{
    QList<QWidget*> texts;
    // A label counts only while it is mouse-selectable, so a rebuilt row must set the same flags,
    // or later texts shift to other indexes.
    for (QWidget* child : row->findChildren<QWidget*>()) {
        if (qobject_cast<QTextEdit*>(child) || qobject_cast<QPlainTextEdit*>(child)) {
            texts << child;
        } else if (auto* label = qobject_cast<QLabel*>(child);
                   label && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
            texts << child;
        }
    }
    return texts;
}

template <typename Edit> std::optional<std::pair<int, int>> selectionOf(const Edit* edit)
{
    const QTextCursor cursor = edit->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    return std::pair{cursor.anchor(), cursor.position()};
}

template <typename Edit> void select(Edit* edit, int anchor, int position)
{
    QTextCursor cursor(edit->document());
    // characterCount includes the document's closing paragraph separator, so the last cursor
    // position is count - 1. Clamping fits a selection taken from a longer text into a shorter
    // rebuilt one. max(0, …) covers a count of zero.
    const int end = std::max(0, edit->document()->characterCount() - 1);
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

} // namespace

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
    // operator[] makes an empty entry on first lookup, which is then filled. The map owns the
    // feedback, and the returned pointer stays valid until clear().
    std::unique_ptr<CopyFeedback>& feedback =
        m_copies[messageID.toString(QUuid::WithoutBraces) + u'/' + name];
    if (!feedback)
        feedback = std::make_unique<CopyFeedback>();
    return feedback.get();
}

void TranscriptKeptState::keepCopyFeedback(QWidget* row, const QUuid& messageID)
{
    for (CopyActionButton* button : row->findChildren<CopyActionButton*>()) {
        // Unnamed buttons keep their own feedback, because the name is part of the key and an
        // empty one would collide across buttons.
        if (!button->objectName().isEmpty())
            button->setFeedback(copyFeedback(messageID, button->objectName()));
    }
}

void TranscriptKeptState::keepSelections(QWidget* row, const QUuid& itemID)
{
    QList<Selection> kept;
    const QList<QWidget*> texts = selectableTexts(row);
    for (int i = 0; i < texts.size(); ++i) {
        std::optional<std::pair<int, int>> range;
        if (auto* edit = qobject_cast<QTextEdit*>(texts.at(i)))
            range = selectionOf(edit);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(texts.at(i)))
            range = selectionOf(plain);
        else if (auto* label = qobject_cast<QLabel*>(texts.at(i)); label->hasSelectedText())
            range = std::pair{label->selectionStart(),
                              label->selectionStart() + int(label->selectedText().size())};
        if (range)
            kept.append(Selection{i, range->first, range->second});
    }
    // A row with nothing selected now drops any older entry, so a stale selection is not restored
    // later.
    if (kept.isEmpty())
        m_selections.remove(itemID);
    else
        m_selections.insert(itemID, kept);
}

void TranscriptKeptState::restoreSelections(QWidget* row, const QUuid& itemID)
{
    const auto it = m_selections.constFind(itemID);
    if (it == m_selections.constEnd())
        return;
    const QList<QWidget*> texts = selectableTexts(row);
    for (const Selection& selection : *it) {
        // A rebuilt row with fewer texts skips the indexes it no longer has.
        if (selection.text >= texts.size())
            continue;
        QWidget* text = texts.at(selection.text);
        if (auto* edit = qobject_cast<QTextEdit*>(text)) {
            select(edit, selection.anchor, selection.position);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
            select(plain, selection.anchor, selection.position);
        } else if (auto* label = qobject_cast<QLabel*>(text)) {
            // QLabel takes a start and a length, so anchor and position in either order become
            // start = min and length = distance. Example: anchor 10, position 4 → setSelection(4,
            // 6).
            const int start = std::min(selection.anchor, selection.position);
            label->setSelection(start, std::abs(selection.position - selection.anchor));
        }
    }
}

void TranscriptKeptState::clear()
{
    m_groups.clear();
    m_selections.clear();
    m_copies.clear();
}
