#pragma once

#include "engine/KavriHostedRequest.h"
#include "engine/SidecarState.h"
#include "engine/SkillSummary.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ChatSession;

// What the chat pane asks of the engine link: its state, starting and stopping a turn, the approval
// or denial of a tool call, and the skills of a folder. The application's link is the engine controller
// itself (SidecarEngineLink); tests put a recording stand-in here, so the composer's behaviour can be checked
// without an engine process. Implementations never block and report failures in the session.
class ChatEngineLink : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatEngineLink)

public:
    using QObject::QObject;
    ~ChatEngineLink() override = default;

    virtual SidecarState state() const = 0;
    // A message that needs the provider key under `storageKey` ("api.anthropic") would reach the
    // engine without it (it is still being read, or the engine restarts to take it); such a message
    // waits, for that key only.
    virtual bool awaitsKey(const QString& storageKey) const
    {
        Q_UNUSED(storageKey);
        return false;
    }
    // Appends the user message to `session`, starts its turn and sends it.
    virtual void sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                                 const std::optional<KavriHostedRequest>& hosted) = 0;
    virtual void cancelTurn(ChatSession& session) = 0;
    virtual void approveToolCall(const QString& sessionID, const QString& toolCallID) = 0;
    virtual void denyToolCall(const QString& sessionID, const QString& toolCallID) = 0;
    // Asks for the skills of a folder; `callback` is told once (nothing when the engine could not
    // answer), and never after `context` is gone.
    using SkillsCallback = std::function<void(const std::optional<QList<SkillSummary>>& skills)>;
    virtual void listSkills(const QString& cwd, QObject* context, SkillsCallback callback) = 0;

Q_SIGNALS:
    void stateChanged();
    // What awaitsKey() answers may have changed.
    void keyWaitChanged();
};
