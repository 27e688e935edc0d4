#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One Kavri runs per user. The first instance listens on a local socket in a folder that only the
// same user can enter, and also checks each peer's user id; a later launch connects, hands over its
// "kavri:" URL as one line and exits. The running instance reads at most one bounded line per
// connection, so a stuck or hostile peer cannot make it buffer without end.
//
// The URL may carry a sign-in code: it is never written to the log.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum class Role
    {
        primary,
        forwarded,
        failed
    };

    // The longest line (URL and line feed) a running instance accepts.
    static constexpr qsizetype maxLineBytes = 8192;

    explicit SingleInstance(const QString& socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/kavri/instance"; without a runtime folder, a private folder under the
    // temporary folder named after the user id.
    static QString defaultSocketPath();

    // The URL a launch was given: no argument gives an empty URL; one "kavri:" URL gives that URL;
    // anything else (another scheme, several arguments) gives nothing.
    static std::optional<QUrl> urlFromArguments(const QStringList& argumentsAfterProgram);
    static bool isAcceptedUrl(const QUrl& url);

    // Becomes the running instance, or hands `url` (possibly empty) to the one already running.
    Role claim(const QUrl& url, int timeoutMs = 3000);

    QString socketPath() const { return m_socketPath; }
    bool isListening() const;

Q_SIGNALS:
    // A later launch handed over a URL.
    void urlReceived(const QUrl& url);
    // A later launch came without a URL: the running instance should come to the front.
    void activationRequested();

private:
    bool forward(const QUrl& url, int timeoutMs);
    bool listen();
    bool preparePrivateFolder() const;
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
