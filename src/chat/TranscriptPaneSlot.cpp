/*
 * Wraps a transcript pane in the chat's transcript slot with a margin-free layout. It forwards
 * setSession, resumeAutoScroll and armPinForNextUserMessage to the pane, and relays the pane's
 * tool approvals, denials and composer activation.
 */
#include "chat/TranscriptPaneSlot.h"

#include "theme/MotionPreference.h"
#include "transcript/TranscriptPane.h"

#include <QVBoxLayout>

TranscriptPaneSlot::TranscriptPaneSlot(ToolDecisions decisions, const ViewFlag& isPaneResizing, QWidget* parent)
    : ChatTranscriptSlot(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the pane fill the slot.
    layout->setContentsMargins(0, 0, 0, 0);
    // The application keeps the shared shimmer timeline told of the desktop's reduce-motion setting.
    m_pane = new TranscriptPane(nullptr, &MotionPreference::isReduced, nullptr,
                                &isPaneResizing, this);
    layout->addWidget(m_pane);
    // Each decision handler is connected only when it is set, so an empty handler leaves that pane
    // signal unconnected.
    if (decisions.approve)
        connect(m_pane, &TranscriptPane::approveToolCall, this, decisions.approve);
    if (decisions.deny)
        connect(m_pane, &TranscriptPane::denyToolCall, this, decisions.deny);
    connect(m_pane, &TranscriptPane::activateComposer, this, &TranscriptPaneSlot::activateComposer);
}

void TranscriptPaneSlot::setSession(ChatSession* session)
{
    m_pane->setSession(session);
}

void TranscriptPaneSlot::resumeAutoScroll()
{
    m_pane->resumeAutoScroll();
}

void TranscriptPaneSlot::armPinForNextUserMessage()
{
    m_pane->armPinForNextUserMessage();
}
