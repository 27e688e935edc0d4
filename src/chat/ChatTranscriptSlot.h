#pragma once

#include <QWidget>

#include <functional>

class ChatSession;

// The place of the transcript in the workspace chat: the area between the tab strip and the composer
// that shows the current chat tab's messages. The chat widget makes exactly one (in
// WorkspaceChatView::createTranscriptArea) and keeps it across tab and workspace switches; a
// transcript implementation derives from this class and is swapped in there, nowhere else.
//
// What the chat gives it:
// - setSession(): the session to show, called whenever the current tab changes (also to another
//   workspace's tab), and with nullptr when there is none. The transcript follows that session's
//   signals itself (messageAppended / messageChanged / messagesReset, turnStatusChanged) and must
//   never rebuild everything for one message.
// - the tool-call decisions (ToolDecisions): what Allow and Deny on a tool card call, with the tool
//   call id. They answer the tool call in the current session; the card changes only when the
//   engine reports the new state.
// What the chat asks of it, just before a submitted message is handed to the engine:
// - resumeAutoScroll(): the user no longer holds the transcript away from the bottom.
// - armPinForNextUserMessage(): the user message appended next is the one to pin at the top.
// Both are for the transcript's scroll and pin state; an area without that state ignores them.
class ChatTranscriptSlot : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTranscriptSlot)

public:
    struct ToolDecisions
    {
        std::function<void(const QString& toolCallID)> approve;
        std::function<void(const QString& toolCallID)> deny;
    };

    explicit ChatTranscriptSlot(QWidget* parent = nullptr) : QWidget(parent) {}
    ~ChatTranscriptSlot() override = default;

    virtual void setSession(ChatSession* session) = 0;
    virtual void resumeAutoScroll() {}
    virtual void armPinForNextUserMessage() {}
};
