#pragma once

#include "engine/AppStores.h"
#include "engine/ChatModel.h"
#include "engine/KavriHostedRequest.h"
#include "stores/ModelAccessMode.h"
#include "stores/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ChatEngineLink;
class ChatPaneState;
class ChatSession;

// The turns the chat pane starts for the user: submitting the draft (after making sure the chosen way
// of paying can serve it, signing in first when the hosted account asks for it), stopping the running
// turn, and answering a tool call. It works on the pane's state and the stores only, never on widgets;
// the chat widget gives it the few things that live in views as hooks.
//
// A submit captures the text, the model, the access mode and the workspace when it is accepted. While
// it is being prepared a second submit is refused. At the hand-over it takes that workspace's current
// session and sends only when that session is ready, so a sign-in that ends while another tab streams
// never starts a second turn over the running one. The draft is cleared only when it still holds the
// text being sent: whatever was typed while a sign-in waited stays in the composer.
class ChatTurnActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTurnActions)

public:
    struct Hooks
    {
        // The chat's workspace now (it follows the selection).
        std::function<std::optional<Workspace>()> workspace;
        // Closes the "/" palette when it is open.
        std::function<void()> closePalette;
        // The transcript follows the bottom again and pins the user message appended next.
        std::function<void()> armTranscript;
    };

    // What a preparation found: nothing to send (abandon), or send with the hosted part when given.
    struct Preparation
    {
        bool proceed = false;
        std::optional<KavriHostedRequest> hosted;
    };
    using PreparationDone = std::function<void(const Preparation&)>;

    // Sign-in and token checks want at least this much life left in the access token (seconds).
    static constexpr double hostedTokenMinValidity = 300;

    ChatTurnActions(ChatPaneState& state, const AppStores& stores, ChatEngineLink& link, Hooks hooks,
                    QObject* parent = nullptr);

    // The workspace's current session (made when it has none), or nothing without a workspace.
    ChatSession* currentSession() const;
    // Nothing to send yet: a blank draft, or a submit being prepared.
    bool isSendBlocked() const;

    // Accepts the draft when it is not blank, the current turn is ready and nothing is being prepared,
    // then prepares and hands it over; returns whether it was accepted.
    bool submit();
    // Stops the current session's turn while it is submitted or streaming; otherwise nothing.
    void stop();
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);
    // Starts a browser sign-in of the hosted account; its outcome shows in the account.
    void signIn();

    // Own keys: the provider key must be saved. Hosted: a configured account, signed in (signing in
    // first when needed) and an access token valid for `hostedTokenMinValidity`. `done` runs once,
    // possibly before this returns, and never after this object is gone.
    void prepareHostedRequest(const ChatModel& model, ModelAccessMode mode, PreparationDone done);

private:
    // Own keys: waits for the read of the key `model` needs (reading it again first when the keyring
    // could not give it and `mayReadAgain`), then tells whether it is there.
    void prepareOwnKey(const ChatModel& model, bool mayReadAgain, PreparationDone done);
    struct Submission
    {
        QString text;
        ChatModel model;
        ModelAccessMode mode;
        Workspace workspace;
    };

    void handOver(const Submission& submission, const Preparation& preparation);
    void requestHostedToken(PreparationDone done);
    void waitForSignIn(std::function<void()> then);

    ChatPaneState& m_state;
    AppStores m_stores;
    // A link gone before these actions (the chat pane going) takes no more calls.
    QPointer<ChatEngineLink> m_link;
    Hooks m_hooks;
};
