/*
 * Carries a submit from the draft to the engine in two stages. submit() checks the draft and
 * captures the message, and an asynchronous preparation then decides whether it may go; handOver()
 * checks the workspace and session again before sending. Preparation depends on the access mode.
 * With own keys it waits for the key read and for the link's key wait; in hosted mode it signs in
 * when needed and then asks the account for an access token. The pane's preparing flag stays set
 * for the whole span, which is what refuses a second submit, and handOver() clears it whether or
 * not it sends.
 */
#include "chat/ChatTurnActions.h"

#include "chat/ChatEngineLink.h"
#include "chat/ChatPaneState.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/SettingsKeys.h"
#include "stores/APIKeyStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"

#include <QPointer>

#include <memory>

ChatTurnActions::ChatTurnActions(ChatPaneState& state, const AppStores& stores, ChatEngineLink& link,
                                 Hooks hooks, QObject* parent)
    : QObject(parent), m_state(state), m_stores(stores), m_link(&link), m_hooks(std::move(hooks))
{}

ChatSession* ChatTurnActions::currentSession() const
{
    // Without a workspace hook, or when the hook reports none, there is no session; otherwise the
    // manager makes a session when the workspace has none.
    const std::optional<Workspace> workspace = m_hooks.workspace ? m_hooks.workspace() : std::nullopt;
    return workspace ? m_stores.sessions->ensureCurrentSession(*workspace) : nullptr;
}

bool ChatTurnActions::isSendBlocked() const
{
    return m_state.trimmedDraft().isEmpty() || m_state.isPreparingSend();
}

bool ChatTurnActions::submit()
{
    const QString text = m_state.trimmedDraft();
    if (text.isEmpty())
        return false;
    const std::optional<Workspace> workspace = m_hooks.workspace ? m_hooks.workspace() : std::nullopt;
    if (!workspace)
        return false;
    ChatSession* session = m_stores.sessions->ensureCurrentSession(*workspace);
    // A session that is not ready, or a submit already being prepared, refuses this one and leaves
    // the draft as it is.
    if (session->turnStatus() != ChatTurnStatus::ready || m_state.isPreparingSend())
        return false;

    // The model, mode and workspace are captured now, so changing them during a sign-in does not
    // change this message.
    const Submission submission{text, session->selectedModel(), m_stores.modelAccess->mode(), *workspace};
    m_state.setPreparingSend(true);
    prepareHostedRequest(
        submission.model, submission.mode,
        [this, submission](const Preparation& preparation) { handOver(submission, preparation); });
    return true;
}

void ChatTurnActions::handOver(const Submission& submission, const Preparation& preparation)
{
    // A preparation may have waited minutes for a sign-in: the workspace may be gone, and its current
    // tab may now be another one, possibly with a turn of its own running.
    ChatSession* session = nullptr;
    // A preparation that says not to proceed, or a workspace that is gone from the store, drops
    // the message; only the preparing flag is cleared and the draft keeps its text.
    if (preparation.proceed && m_stores.workspaces->workspaceWithID(submission.workspace.id))
        session = m_stores.sessions->ensureCurrentSession(submission.workspace);
    if (!session || session->turnStatus() != ChatTurnStatus::ready) {
        m_state.setPreparingSend(false);
        return;
    }

    // Example: the user sends "fix it" and, while a sign-in waits, adds "also tests"; the draft no
    // longer trims to "fix it", so nothing is cleared.
    if (m_state.trimmedDraft() == submission.text)
        m_state.setDraft(QString());
    m_state.setModelPickerOpen(false);
    if (m_hooks.closePalette)
        m_hooks.closePalette();
    m_state.setComposerFocused(true);
    // The transcript is armed only when the chat shows the submission's workspace, because the
    // message goes to that workspace's session and not to the one on screen.
    const std::optional<Workspace> shown = m_hooks.workspace ? m_hooks.workspace() : std::nullopt;
    if (shown && shown->id == submission.workspace.id && m_hooks.armTranscript)
        m_hooks.armTranscript();

    // Hosted mode sends the hosted model id together with the prepared request; own keys send the
    // provider's model id without a hosted part.
    const bool hosted = submission.mode == ModelAccessMode::kavri;
    const QString modelID = hosted ? submission.model.kavriModelID : submission.model.modelID;
    // Once the link is destroyed the message is not sent, but the preparing flag is still cleared
    // below.
    if (m_link)
        m_link->sendUserMessage(*session, submission.text, modelID,
                                hosted ? preparation.hosted : std::optional<KavriHostedRequest>());
    m_state.setPreparingSend(false);
}

void ChatTurnActions::stop()
{
    ChatSession* session = currentSession();
    if (!session)
        return;
    const ChatTurnStatus status = session->turnStatus();
    // Any other status returns before touching the picker or the focus.
    if (status != ChatTurnStatus::submitted && status != ChatTurnStatus::streaming)
        return;
    m_state.setModelPickerOpen(false);
    m_state.setComposerFocused(true);
    if (m_link)
        m_link->cancelTurn(*session);
}

void ChatTurnActions::approveToolCall(const QString& toolCallID)
{
    // Without a workspace or a link, the decision is dropped.
    if (ChatSession* session = currentSession(); session && m_link)
        m_link->approveToolCall(session->sessionID(), toolCallID);
}

void ChatTurnActions::denyToolCall(const QString& toolCallID)
{
    if (ChatSession* session = currentSession(); session && m_link)
        m_link->denyToolCall(session->sessionID(), toolCallID);
}

void ChatTurnActions::signIn()
{
    m_stores.account->signIn();
}

void ChatTurnActions::prepareHostedRequest(const ChatModel& model, ModelAccessMode mode, PreparationDone done)
{
    // The first own-key pass may read the key again.
    if (mode == ModelAccessMode::bringYourOwnKey) {
        prepareOwnKey(model, true, std::move(done));
        return;
    }
    KavriAccountStore* account = m_stores.account;
    // Without an auth client, hosted mode cannot serve the message, so the preparation ends at
    // once with nothing to send.
    if (!account->hasAuthClient()) {
        done(Preparation{});
        return;
    }
    if (account->isHostedReady()) {
        requestHostedToken(std::move(done));
        return;
    }
    // Not ready yet: a sign-in starts and the wait lasts until the account leaves the signing-in
    // state; if the account is still not ready then, nothing is sent.
    account->signIn();
    waitForSignIn([this, account, done = std::move(done)] {
        if (!account->isHostedReady()) {
            done(Preparation{});
            return;
        }
        requestHostedToken(done);
    });
}

void ChatTurnActions::prepareOwnKey(const ChatModel& model, bool mayReadAgain, PreparationDone done)
{
    APIKeyStore* keys = m_stores.apiKeys;
    const QString key = model.provider == ChatModel::Provider::openaiCompatible ? SettingsKeys::apiOpenAI
                                                                                : SettingsKeys::apiAnthropic;
    const bool openAI = model.provider == ChatModel::Provider::openaiCompatible;
    auto hasKey = [keys, openAI] { return openAI ? keys->hasOpenAIKey() : keys->hasAnthropicKey(); };
    // The key this message needs is read before the other one; one the keyring could not give last
    // time is asked for once more (the user may have unlocked it since), and only once per message.
    if (keys->isReading(key) || (mayReadAgain && !hasKey() && keys->isUnread(key)))
        keys->readFirst(key);
    // A guarded pointer, so the wait check stops asking a link that has been destroyed.
    QPointer<ChatEngineLink> link = m_link;
    auto waits = [keys, key, link] { return keys->isReading(key) || (link && link->awaitsKey(key)); };
    // Nothing to wait for, so the answer is whether the key is present now; a missing key gives
    // proceed false, and handOver() drops the message.
    if (!waits()) {
        done(Preparation{hasKey(), std::nullopt});
        return;
    }
    // The engine would answer without the key (a locked keyring still holds it): the message waits for
    // that key's read, never longer, and for the engine to have what was read; the composer says so.
    m_state.setWaitingForKeys(true);
    // The connections are shared with the resume lambda, so whichever signal finds the wait over
    // cuts both of them.
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    // Each signal checks again. The call that finds the wait over runs prepareOwnKey() again with
    // mayReadAgain false, so a key that is still missing ends the preparation instead of starting
    // another read.
    auto resume = [this, connections, waits, model, done = std::move(done)] {
        if (waits())
            return;
        for (const QMetaObject::Connection& connection : std::as_const(*connections))
            QObject::disconnect(connection);
        m_state.setWaitingForKeys(false);
        prepareOwnKey(model, false, done);
    };
    connections->append(connect(keys, &APIKeyStore::keyReadFinished, this, resume));
    if (m_link)
        connections->append(connect(m_link, &ChatEngineLink::keyWaitChanged, this, resume));
}

void ChatTurnActions::waitForSignIn(std::function<void()> then)
{
    KavriAccountStore* account = m_stores.account;
    // When the account is not signing in, the next step runs at once.
    if (account->authState() != KavriAccountStore::AuthState::signingIn) {
        then();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(account, &KavriAccountStore::authStateChanged, this,
                          [account, connection, then = std::move(then)] {
                              // Changes that leave the account signing in are ignored; the
                              // connection is cut before then() runs, so then() runs only once.
                              if (account->authState() == KavriAccountStore::AuthState::signingIn)
                                  return;
                              QObject::disconnect(*connection);
                              then();
                          });
}

void ChatTurnActions::requestHostedToken(PreparationDone done)
{
    KavriAccountStore* account = m_stores.account;
    // Asks for a token with at least hostedTokenMinValidity seconds left, with this object as the
    // context of the callback.
    account->validAccessToken(
        false, hostedTokenMinValidity, this,
        [account, done = std::move(done)](const KavriAccountStore::AccessTokenResult& result) {
            if (!result.ok()) {
                // A failed request stores its error on the account and sends nothing.
                account->setLastError(result.errorDescription());
                done(Preparation{});
                return;
            }
            // The hosted request carries the configured API base URL, fully encoded, and the
            // token.
            done(Preparation{
                true, KavriHostedRequest{account->config().kavriAPIBaseURL.toString(QUrl::FullyEncoded),
                                         *result.token}});
        });
}
