#pragma once

#include "chat/ChatEngineLink.h"

class SidecarController;

// The chat pane's engine link in the application: forwards every call to the engine controller and
// passes its state changes on. Holds the controller only; it must outlive this object.
class SidecarEngineLink final : public ChatEngineLink
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidecarEngineLink)

public:
    explicit SidecarEngineLink(SidecarController& sidecar, QObject* parent = nullptr);

    SidecarState state() const override;
    bool awaitsKey(const QString& storageKey) const override;
    void sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                         const std::optional<KavriHostedRequest>& hosted) override;
    void cancelTurn(ChatSession& session) override;
    void approveToolCall(const QString& sessionID, const QString& toolCallID) override;
    void denyToolCall(const QString& sessionID, const QString& toolCallID) override;
    void listSkills(const QString& cwd, QObject* context, SkillsCallback callback) override;

private:
    SidecarController& m_sidecar;
};
