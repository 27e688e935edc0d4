#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One Kavri runs per user. The first instance listens on a local socket in a folder that only the
// same user can enter, and also checks each peer's user id; a later launch connects, hands over its
// "kavri:" URL as one line and exits. The running instance reads at most one bounded line per
// connection and holds at most `maxPeers` connections at once (later ones are closed at once), so a
// stuck or hostile peer can neither make it buffer without end nor use up its file descriptors. Should
// the listener still stop (Qt closes a local server, and removes its socket file, when accepting
// fails), it listens again, so that a later launch never becomes a second running instance.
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
    static constexpr int defaultMaxPeers = 16;
    static constexpr int defaultPeerReadTimeoutMs = 2000;
    // How often the running instance checks that it still listens.
    static constexpr int listenerCheckIntervalMs = 1000;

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

    // Tests lower the cap on peers held at once and lengthen the time a peer has to send its line.
    void setMaxPeers(int maxPeers) { m_maxPeers = maxPeers; }
    void setPeerReadTimeoutMs(int timeoutMs) { m_peerReadTimeoutMs = timeoutMs; }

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
    void checkListener();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    QTimer* m_listenerCheck = nullptr;
    int m_maxPeers = defaultMaxPeers;
    int m_peerReadTimeoutMs = defaultPeerReadTimeoutMs;
    int m_peerCount = 0;
    bool m_refusingPeers = false;
};
