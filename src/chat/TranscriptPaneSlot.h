#pragma once

#include "chat/ChatTranscriptSlot.h"

class TranscriptPane;
class ViewFlag;

// The workspace chat's transcript: the transcript pane (rows, scroll container, pin and follow
// rules, scroll-to-latest) in the chat's transcript place. It shows the session the chat gives it and
// passes the submit step's resume and arm on to the pane.
class TranscriptPaneSlot final : public ChatTranscriptSlot
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptPaneSlot)

public:
    TranscriptPaneSlot(ToolDecisions decisions, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);

    void setSession(ChatSession* session) override;
    void resumeAutoScroll() override;
    void armPinForNextUserMessage() override;

    TranscriptPane* pane() const { return m_pane; }

Q_SIGNALS:
    // A click on empty space in the transcript.
    void activateComposer();

private:
    TranscriptPane* m_pane = nullptr;
};
