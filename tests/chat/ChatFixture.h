/*
 * Provides test doubles for the chat: an engine link and a composer palette that record every
 * call, and fake hosted services behind a local HTTP server. A test can set RecordingEngineLink's
 * sidecar state and key wait, which emits the same change signals the chat listens for. The link
 * also moves a ChatSession into its turn or cancel state the way a sent message or cancel would.
 * HostedServices answers token and balance requests and counts them per path. It can also replace
 * an AppStoresFixture's account with one that talks to it, optionally starting from a stored
 * session.
 */
#pragma once

#include "../app/AppStoresFixture.h"

#include "chat/ChatEngineLink.h"
#include "chat/palette/ComposerPalette.h"
#include "engine/ChatSession.h"
#include "stores/FileAuthStorage.h"
#include "stores/SupabaseAuthClient.h"
#include "support/FakeHttpServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

// The engine link as the chat sees it, recording every call. A sent message starts the turn in the
// session the way the real link does (user message appended, status submitted); a cancel moves it to
// cancelling.
class RecordingEngineLink final : public ChatEngineLink
{
public:
    // Holds one sendUserMessage call exactly as the chat made it.
    struct Sent
    {
        QString sessionID;
        QString text;
        QString modelID;
        std::optional<KavriHostedRequest> hosted;
    };

    SidecarState state() const override { return m_state; }
    void setState(const SidecarState& state)
    {
        m_state = state;
        // The state is stored before the signal is emitted, so listeners read the new value.
        Q_EMIT stateChanged();
    }
    bool awaitsKey(const QString&) const override { return m_awaitsKeys; }
    void setAwaitsKeys(bool awaits)
    {
        m_awaitsKeys = awaits;
        Q_EMIT keyWaitChanged();
    }
    void sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                         const std::optional<KavriHostedRequest>& hosted) override
    {
        // The call is recorded first; then the turn begins, keyed by a new UUID without braces.
        sent.append(Sent{session.sessionID(), text, modelID, hosted});
        session.beginTurn(text, QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void cancelTurn(ChatSession& session) override
    {
        cancelled.append(session.sessionID());
        session.beginCancel();
    }
    void approveToolCall(const QString& sessionID, const QString& toolCallID) override
    {
        decisions.append(QStringLiteral("approve %1 %2").arg(sessionID, toolCallID));
    }
    void denyToolCall(const QString& sessionID, const QString& toolCallID) override
    {
        decisions.append(QStringLiteral("deny %1 %2").arg(sessionID, toolCallID));
    }
    // Only the folder is recorded. The callback is never called, so no skill list ever arrives
    // through this link.
    void listSkills(const QString& cwd, QObject*, SkillsCallback) override { skillRequests.append(cwd); }

    QList<Sent> sent;
    QStringList cancelled;
    QStringList decisions;
    QStringList skillRequests;

private:
    SidecarState m_state;
    bool m_awaitsKeys = false;
};

// A palette that is open or closed as the test says and records what the chat asks of it.
class RecordingPalette final : public ComposerPalette
{
public:
    bool isOpen() const override { return open; }
    void update(const QString& draft) override { updates.append(draft); }
    void moveSelection(int step) override { moves.append(step); }
    std::optional<QString> commit(const QString& draft) override
    {
        commits.append(draft);
        return commitResult;
    }
    void close() override
    {
        // A close counts only when the palette was open, so repeated closes add at most one.
        if (open)
            ++closes;
        open = false;
    }
    void setSources(const Workspace& workspace) override
    {
        sources.append(workspace.id);
        // A workspace switch shuts the palette without counting as a close.
        open = false;
    }
    void reloadSources(const QString& draft) override { reloads.append(draft); }

    bool open = false;
    // This is what commit hands back; when unset, commit accepts nothing.
    std::optional<QString> commitResult;
    QStringList updates;
    QList<int> moves;
    QStringList commits;
    int closes = 0;
    QStringList sources;
    QStringList reloads;
};

// The hosted services on 127.0.0.1 for an account with an auth client: the token endpoint issues
// "access-N" (held back while `holdTokens` is set), the balance answers 12.5 USD.
struct HostedServices
{
    static inline const QString tokenPath = QStringLiteral("/auth/v1/token");
    static inline const QString balancePath = QStringLiteral("/api/v1/billing/balance");

    FakeHttpServer server;
    QList<QUrl> opened;
    int issued = 0;
    // While this is set, each token response is marked as held by the fake server.
    bool holdTokens = false;
    // The lifetime in seconds that each issued token reports as expires_in.
    double issuedLifetime = 3600;

    HostedServices()
    {
        // The run stops at once if the fake server cannot listen.
        if (!server.listen())
            qFatal("fake server did not start");
        server.setHandler("POST", tokenPath, [this](const FakeHttpServer::Request&) {
            // The first token request gets access-1, the next access-2, and so on.
            ++issued;
            FakeHttpServer::Response response = FakeHttpServer::Response::json(
                200, sessionBody(QStringLiteral("access-%1").arg(issued), issuedLifetime));
            response.held = holdTokens;
            return response;
        });
        server.setFallback(
            "GET", balancePath,
            FakeHttpServer::Response::json(
                200, R"({"currency":"usd","balance_usd_micros":12500000,"balance_usd":12.5})"));
    }

    static QByteArray sessionBody(const QString& access, double expiresIn)
    {
        // expires_at is in absolute seconds since the epoch: with expiresIn 3600 it lies one hour
        // after now.
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        return QJsonDocument(QJsonObject{{"access_token", access},
                                         {"token_type", "bearer"},
                                         {"expires_in", expiresIn},
                                         {"expires_at", now + expiresIn},
                                         {"refresh_token", "refresh-" + access},
                                         {"user", QJsonObject{{"email", "user@example.test"}}}})
            .toJson(QJsonDocument::Compact);
    }

    AppConfig config() const
    {
        AppConfig config;
        config.environment = AppConfig::Environment::local;
        // API calls go under /api/v1 on the fake server, and Supabase sits at its root, so tokens
        // are requested at /auth/v1/token.
        config.kavriAPIBaseURL = server.url(QStringLiteral("/api/v1"));
        config.supabaseURL = server.url();
        config.supabaseAnonKey = QStringLiteral("anon-key");
        config.authRedirectURL = QUrl(QStringLiteral("kavri://auth-callback"));
        config.accountURL = server.url(QStringLiteral("/account"));
        return config;
    }

    // Replaces the fixture's account with one of these services; with `signedIn` a session that
    // lives `lifetime` seconds is stored first.
    void install(AppStoresFixture& f, bool signedIn, double lifetime = 3600)
    {
        const QString folder = f.dir.filePath(QStringLiteral("hosted-auth"));
        // The session is written under the client's session key before the store exists, so the
        // store is created over a folder that already holds it.
        if (signedIn)
            FileAuthStorage(folder).store(SupabaseAuthClient::kSessionKey,
                                          sessionBody(QStringLiteral("stored-token"), lifetime));
        KavriAccountStore::Options options;
        options.authStorageFolder = folder;
        options.autoRefreshToken = false;
        // URLs the store asks to open are recorded in opened instead of being opened.
        options.openURL = [this](const QUrl& url) { opened.append(url); };
        f.account = std::make_unique<KavriAccountStore>(config(), options);
    }

    // The balance is fetched with GET and tokens with POST, and the fake server counts by method
    // and path.
    int count(const QString& path) const { return server.count(path == balancePath ? "GET" : "POST", path); }
};
