#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class DelayedJob;
class ManualTimers;
class QNetworkAccessManager;

// Kavri's updater: it only looks. A check reads the release feed named at build time (a small JSON
// document: {"version": "1.2.0", "url": "https://…"}) and says whether a newer version exists and
// where to read about it. It never downloads or runs anything; without a feed, updates come through
// the system's package manager.
class UpdateChecker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    struct Result
    {
        enum class Kind
        {
            notConfigured,
            upToDate,
            updateAvailable,
            failed
        };
        Kind kind = Kind::notConfigured;
        QString currentVersion;
        QString latestVersion;
        // The release page, for updateAvailable only; always https.
        QUrl releaseUrl;
        QString error;

        // The sentence shown to the user.
        QString description() const;
    };

    // The largest feed accepted.
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    // `feedUrl` empty (or unusable): no feed. `currentVersion`: this build's version.
    UpdateChecker(const QString& feedUrl, const QString& currentVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    bool isConfigured() const { return m_feedUrl.isValid(); }
    QUrl feedUrl() const { return m_feedUrl; }

    // Started at launch: with a feed, one quiet check once the application has settled.
    void start(int delayMs = 10000);
    // A later start's delay waits for `timers` to be stepped instead of the event loop.
    void setLaunchTimers(ManualTimers* timers) { m_launchTimers = timers; }
    // Checks now; `checkFinished` follows (at once when there is no feed).
    void checkNow(bool userInitiated = true);
    bool isChecking() const { return m_checking; }

    // Reads a feed document. Pure; exposed for the tests.
    static Result evaluate(const QByteArray& feed, const QString& currentVersion);
    // A feed must come over https; plain http is accepted only from this machine.
    static bool isAcceptableFeedUrl(const QUrl& url);

Q_SIGNALS:
    void checkFinished(const UpdateChecker::Result& result, bool userInitiated);

private:
    void finish(const Result& result, bool userInitiated);

    QUrl m_feedUrl;
    QString m_currentVersion;
    QNetworkAccessManager* m_network = nullptr;
    DelayedJob* m_launch = nullptr;
    ManualTimers* m_launchTimers = nullptr;
    bool m_checking = false;
};
Q_DECLARE_METATYPE(UpdateChecker::Result)
