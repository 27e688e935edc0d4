#pragma once

#include "engine/ChatMessage.h"

#include <QWidget>

#include <functional>

class AssistantMarkdownResponse;
class QHBoxLayout;
class ToolInvocationView;
class TranscriptText;
class UserMessageBubble;

// One transcript entry that stands alone, drawn in the style of its role: the user's bubble on the
// right, the assistant's reply as Markdown, a centred system line, a red error, a tool card (or a
// boxed fallback for a tool message without a call). Engine and user text is always plain text.
//
// For the transcript pane:
// - Keep one row per message, keyed by messageID(), and call setMessage() when the message changes.
//   A streamed delta to a reply re-renders only the reply's blocks whose text changed (while it
//   streams, the tail); nothing else is touched.
// - heightForWidth() is exact for any width and includes the row's own space above and below
//   (2 pixels for the user, 6 for the assistant, 4 for the rest). contentHeightChanged() says the
//   height may have changed without the width changing (a block added, a card opened).
// - Allow and Deny on a tool card emit approveToolCall/denyToolCall with the call's id; the row never
//   talks to the engine.
class MessageRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageRow)

public:
    static constexpr int minimumUserLeadingSpace = 80;
    static constexpr int minimumAssistantTrailingSpace = 56;

    // `initialWidth`: the width the row will most likely be given (0: not known); a reply's text is laid
    // out for it as the row is made, not first for a made-up width.
    MessageRow(const ChatMessage& message, bool isStreaming, QWidget* parent = nullptr, int initialWidth = 0);

    QUuid messageID() const { return m_message.id; }
    const ChatMessage& message() const { return m_message; }
    bool isStreaming() const { return m_streaming; }
    void setMessage(const ChatMessage& message, bool isStreaming);
    // Whether setMessage() shows `message` by updating the row's parts in place, so that the row can be
    // that of another message: a user's message in a user's row, a reply in a reply's row.
    bool showsInPlace(const ChatMessage& message) const;

    // Every row has a height for its width, whichever parts its role lays out.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The part that draws the message (null where the role has none of that kind).
    UserMessageBubble* userBubble() const { return m_bubble; }
    AssistantMarkdownResponse* assistantResponse() const { return m_response; }
    ToolInvocationView* toolCard() const { return m_card; }
    // The selectable text of a system, error or fallback tool row.
    TranscriptText* bodyText() const { return m_body; }
    // The caption of an error or fallback tool row ("error", "tool call", "tool result").
    QString caption() const { return m_caption; }
    // The symbol name shown at the leading side (system, error and fallback tool rows).
    QString symbolName() const { return m_symbol; }

Q_SIGNALS:
    void contentHeightChanged();
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);
    // A copy of the whole reply was asked for while the row holds only its head (a long reply still
    // streaming): the transcript copies it from the session.
    void copyWholeReply(const QUuid& messageID, bool display);

private:
    enum class Layout
    {
        user,
        assistant,
        system,
        error,
        toolCard,
        toolFallback
    };
    static Layout layoutFor(const ChatMessage& message);
    static QString spokenName(Layout layout, ChatMessage::Role role);
    void build();
    void holdLessWhileStreaming();
    void clear();
    QWidget* makeSymbol(const QString& name, qreal size, QFont::Weight weight, bool red, int frameWidth);

    ChatMessage m_message;
    bool m_streaming;
    int m_initialWidth = 0;
    Layout m_layout;
    QHBoxLayout* m_row;
    UserMessageBubble* m_bubble = nullptr;
    AssistantMarkdownResponse* m_response = nullptr;
    ToolInvocationView* m_card = nullptr;
    TranscriptText* m_body = nullptr;
    QString m_caption;
    QString m_symbol;
};
