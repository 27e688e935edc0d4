#pragma once

#include "engine/ChatMessage.h"
#include "transcript/tools/ToolActivityGroupState.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <span>
#include <vector>

class QVBoxLayout;
class ToolActivityRow;
class ToolGroupHeader;
class ToolGroupRows;

// One run of consecutive tool messages in the transcript: a header that counts the calls and shows
// their overall state, over one row per call while open. The group owns its expansion: it opens by
// itself when a call awaits approval or went wrong, closes when all calls completed, and stops doing
// either after the user's first toggle. Every change of the expansion calls onPreserveLayout first,
// synchronously, so the transcript can record its scroll anchor before the height changes.
//
// For the transcript pane:
// - Keep one group per run, keyed by firstMessageID(), and feed it with setMessages() whenever a
//   message of the run is added or changes; the expansion survives. Streamed output only updates the
//   affected row's result box and never runs the expansion rule.
// - Rows are built when the group is first opened; a closed group holds only its header. A run of
//   thousands of calls builds only the rows in view (ToolGroupRows), so opening and scrolling it never
//   holds the window; rowsBuilt() says when rows went in.
// - A message appended to the run or changed in it costs the same whatever the run's length
//   (setMessages with the changed index).
// - heightForWidth() is exact; the 4-pixel space above and below is included.
class ToolActivityGroupView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolActivityGroupView)

public:
    static constexpr int maximumGroupWidth = 720;
    static constexpr int rowIndent = 20;

    explicit ToolActivityGroupView(std::span<const ChatMessage> messages, QWidget* parent = nullptr);
    // The same from a list (a run written out in place).
    explicit ToolActivityGroupView(const QList<ChatMessage>& messages, QWidget* parent = nullptr)
        : ToolActivityGroupView(
              std::span<const ChatMessage>(messages.constData(), std::size_t(messages.size())), parent)
    {}

    QUuid firstMessageID() const;
    const QList<ChatMessage>& messages() const { return m_messages; }
    // The run as it is now; `changedIndex` is the one message appended or changed since the last
    // call (-1: any may have changed).
    void setMessages(std::span<const ChatMessage> messages, int changedIndex = -1);
    // True while rows of an open group are still being built.
    bool isBuildingRows() const;

    bool isExpanded() const { return m_state.isExpanded(); }
    bool userToggled() const { return m_state.userToggled(); }
    // The header's action: announce, latch, invert.
    void toggleExpanded();
    // The expansion and its latch, for a group shown again after its view was let go: the state it
    // had, brought up to the present messages (the automatic rule runs only if the calls' states
    // changed since).
    const ToolActivityGroupState& state() const { return m_state; }
    void restoreState(const ToolActivityGroupState& state);

    ToolGroupHeader* header() const { return m_header; }
    // The rows built now, in order (empty while the rows were never built).
    QList<QWidget*> rowWidgets() const;
    // The row of the first call with this id, when it is built.
    ToolActivityRow* rowForCall(const QString& toolCallID) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // After the expansion changed (by the user or by itself).
    void expandedChanged(bool expanded);
    // The state changed (expansion, latch or the calls' states it follows).
    void stateChanged();
    // A slice of rows was built, or a row grew on its own (parameters laid out on a worker): the
    // group's height changed.
    void rowsBuilt();
    // Just before the expansion changes, so that the header can keep its place on screen.
    void layoutPreservationRequested();
    // Allow or Deny pressed on a call's row, with the call's id.
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);

private:
    // Brings the header and, while open, the rows up to the messages; `changedIndex` as in setMessages.
    void applyExpansion(int changedIndex);
    void syncRows();
    bool hasCalls() const { return m_calls > 0; }
    bool hasRow(const ChatMessage& message) const;
    // Keeps the row of one message in step with it.
    void updateRow(int index);
    QWidget* makeRow(int rowIndex);
    void releaseRow(int rowIndex, QWidget* row);
    void refreshRow(QWidget* row, const ChatMessage& message);
    QWidget* makePlainRow(const ChatMessage& message);

    QList<ChatMessage> m_messages;
    // Handed to the state, which calls it before it changes the expansion.
    std::function<void()> m_preserveLayout;
    ToolActivityGroupState m_state;
    ToolGroupHeader* m_header;
    ToolGroupRows* m_rowsBox = nullptr;
    // The built rows, by the id of the message that carries the call (or of the bare message).
    QHash<QUuid, QWidget*> m_rowByMessage;
    std::vector<int> m_rowMessages; // the message of each row, in order
    int m_calls = 0;                // messages of the run that carry a call
    bool m_rowsHaveCalls = false;
    bool m_rowsInStep = false; // the rows follow the messages (not while closed)
};
