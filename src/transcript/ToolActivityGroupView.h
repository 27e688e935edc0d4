#pragma once

#include "engine/ChatMessage.h"
#include "transcript/ToolActivityGroupState.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class ToolActivityRow;
class ToolGroupHeader;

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
// - Rows are built when the group is first opened; a closed group holds only its header.
// - heightForWidth() is exact; the 4-pixel space above and below is included.
class ToolActivityGroupView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolActivityGroupView)

public:
    using Decision = std::function<void(const QString& toolCallID)>;

    static constexpr int maximumGroupWidth = 720;
    static constexpr int rowIndent = 20;

    ToolActivityGroupView(const QList<ChatMessage>& messages, Decision onApprove, Decision onDeny,
                          std::function<void()> onPreserveLayout, QWidget* parent = nullptr);

    QUuid firstMessageID() const;
    const QList<ChatMessage>& messages() const { return m_messages; }
    void setMessages(const QList<ChatMessage>& messages);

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
    // The rows as shown (empty while the rows were never built).
    QList<QWidget*> rowWidgets() const;
    // The row of the first call with this id.
    ToolActivityRow* rowForCall(const QString& toolCallID) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // After the expansion changed (by the user or by itself).
    void expandedChanged(bool expanded);
    // The state changed (expansion, latch or the calls' states it follows).
    void stateChanged();

private:
    void applyExpansion();
    void syncRows();
    QWidget* makePlainRow(const ChatMessage& message);

    QList<ChatMessage> m_messages;
    Decision m_onApprove;
    Decision m_onDeny;
    std::function<void()> m_onPreserveLayout;
    ToolActivityGroupState m_state;
    ToolGroupHeader* m_header;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QUuid, ToolActivityRow*> m_callRows; // by the id of the message that carries the call
    QHash<QUuid, QWidget*> m_plainRows;
};
