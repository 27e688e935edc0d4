/*
 * Connects the chat pane's engine link interface to the engine controller: each call is passed
 * straight on to the controller held by reference, and the controller's state and key-wait signals
 * are re-emitted as the link's own.
 */
#include "chat/SidecarEngineLink.h"

#include "engine/SidecarController.h"
#include "engine/SidecarOutbound.h"

SidecarEngineLink::SidecarEngineLink(SidecarController& sidecar, QObject* parent)
    : ChatEngineLink(parent), m_sidecar(sidecar)
{
    // Signal-to-signal connections re-emit with the same arguments, and with this link as receiver
    // they end when the link is destroyed.
    connect(&m_sidecar, &SidecarController::stateChanged, this, &ChatEngineLink::stateChanged);
    connect(&m_sidecar, &SidecarController::keyWaitChanged, this, &ChatEngineLink::keyWaitChanged);
}

bool SidecarEngineLink::awaitsKey(const QString& storageKey) const
{
    return m_sidecar.awaitsKey(storageKey);
}

SidecarState SidecarEngineLink::state() const
{
    return m_sidecar.state();
}

void SidecarEngineLink::sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                                        const std::optional<KavriHostedRequest>& hosted)
{
    m_sidecar.sendUserMessage(session, text, modelID, hosted);
}

void SidecarEngineLink::cancelTurn(ChatSession& session)
{
    m_sidecar.cancelTurn(session);
}

void SidecarEngineLink::approveToolCall(const QString& sessionID, const QString& toolCallID)
{
    // The outcome is not looked at: the card changes only when the engine reports the tool's state.
    m_sidecar.send(SidecarOutbound::ApproveToolCall{sessionID, toolCallID});
}

void SidecarEngineLink::denyToolCall(const QString& sessionID, const QString& toolCallID)
{
    // Sends the denial as an outbound message without reading a result, the same as an approval.
    m_sidecar.send(SidecarOutbound::DenyToolCall{sessionID, toolCallID});
}

void SidecarEngineLink::listSkills(const QString& cwd, QObject* context, SkillsCallback callback)
{
    m_sidecar.listSkills(cwd, context, std::move(callback));
}
