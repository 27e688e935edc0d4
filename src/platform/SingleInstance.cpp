/*
 * Keeps one running instance per user over a local socket in a private folder. claim first
 * prepares that folder, then up to three times tries to forward the URL to a live listener and,
 * when none answers, to listen itself. forward sends one line and waits for an acknowledgement;
 * listen replaces a socket file nobody answers on and starts a timer that relistens whenever the
 * server stops. On the listening side, acceptConnections caps the peers held at once, drops other
 * users and bounds each peer's buffer and time, and readFrom takes one line, acknowledges it and
 * emits a signal.
 */
#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Sent after a line is taken; forward reads exactly this many bytes and compares them.
const QByteArray ackLine = QByteArrayLiteral("OK\n");

// Uses the Linux peer credentials of the connected socket; failing to read them counts as another
// user.
bool peerIsSameUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath)
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/kavri/instance");
    // Without a runtime folder, uid 1000 with a temporary folder "/tmp" gives
    // "/tmp/kavri-1000/instance".
    return QDir::tempPath() + QStringLiteral("/kavri-%1/instance").arg(getuid());
}

bool SingleInstance::isAcceptedUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("kavri");
}

std::optional<QUrl> SingleInstance::urlFromArguments(const QStringList& arguments)
{
    // No argument gives an empty URL, which is forwarded as an empty line and turns into
    // activationRequested on the running side.
    if (arguments.isEmpty())
        return QUrl();
    if (arguments.size() > 1)
        return std::nullopt;
    const QUrl url(arguments.first(), QUrl::StrictMode);
    if (!isAcceptedUrl(url))
        return std::nullopt;
    return url;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

// A false from listen means a live instance answered the probe, so the next attempt forwards to
// it; after three rounds the launch gives up.
SingleInstance::Role SingleInstance::claim(const QUrl& url, int timeoutMs)
{
    if (!preparePrivateFolder())
        return Role::failed;
    // Two launches at once may both find nobody and race for the socket: the loser forwards.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (forward(url, timeoutMs))
            return Role::forwarded;
        if (listen())
            return Role::primary;
    }
    return Role::failed;
}

bool SingleInstance::preparePrivateFolder() const
{
    // Only the socket's own folder is made with mode 0700 and checked; its parent is created with
    // default permissions.
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
        kavriLog(QStringLiteral("[SingleInstance] cannot create ") + parent);
        return false;
    }
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        kavriLog(QStringLiteral("[SingleInstance] cannot create ") + folder);
        return false;
    }
    // The fallback folder sits in the shared temporary folder, where anyone may have planted a link
    // under its name: the folder is opened without following a link, and only what was opened is
    // checked and made private, so nothing a link points at is ever changed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info
    {
    };
    // Short-circuits in order: opened, a folder, owned by this user, set to 0700, and a second
    // stat confirming no group or other bits remain.
    const bool isPrivate = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                           info.st_uid == getuid() && ::fchmod(fd, 0700) == 0 && ::fstat(fd, &info) == 0 &&
                           (info.st_mode & 0077) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!isPrivate) {
        // A link, or a folder someone else owns: a socket there could be theirs.
        kavriLog(QStringLiteral("[SingleInstance] refusing a socket folder that is not private: ") + folder);
        return false;
    }
    return true;
}

// Returns true as soon as a listener accepted the connection, even if the handover then fails, so
// the caller never starts listening beside a live instance.
bool SingleInstance::forward(const QUrl& url, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = url.toEncoded();
    line.append('\n');
    // The listener caps its buffer at maxLineBytes, so a longer line would never arrive whole;
    // nothing is sent.
    if (line.size() > maxLineBytes) {
        kavriLog(QStringLiteral("[SingleInstance] the address is too long to hand over"));
        return true;
    }
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        kavriLog(QStringLiteral("[SingleInstance] the running instance did not take the address"));
        return true;
    }
    // Wait for the running instance to confirm, so it has the URL before this process goes away.
    while (socket.bytesAvailable() < ackLine.size() && socket.waitForReadyRead(timeoutMs)) {
    }
    // The wait ends once three bytes are buffered or a wait times out; a missing confirmation is
    // only logged.
    if (socket.read(ackLine.size()) != ackLine)
        kavriLog(QStringLiteral("[SingleInstance] the running instance did not confirm the address"));
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    // Deleting the old server deletes the peers it parented, so the count starts over.
    delete m_server;
    m_peerCount = 0; // the peers were the old server's children
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // A socket file left behind by an instance that crashed answers nobody: replace it. One that
        // answers belongs to a running instance, so this launch forwards instead.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        // A socket file that accepts within 500 ms belongs to a live instance.
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            kavriLog(QStringLiteral("[SingleInstance] cannot listen: ") + m_server->errorString());
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // The check timer is made once and survives later calls from checkListener.
    if (!m_listenerCheck) {
        m_listenerCheck = new QTimer(this);
        m_listenerCheck->setInterval(listenerCheckIntervalMs);
        connect(m_listenerCheck, &QTimer::timeout, this, &SingleInstance::checkListener);
        m_listenerCheck->start();
    }
    return true;
}

void SingleInstance::checkListener()
{
    if (m_server && m_server->isListening())
        return;
    kavriLog(QStringLiteral("[SingleInstance] the listener stopped (") +
             (m_server ? m_server->errorString() : QString()) + QStringLiteral("); listening again"));
    // Fails while descriptors are still short; the next check tries again.
    listen();
}

void SingleInstance::acceptConnections()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // With the default cap of 16, the 17th simultaneous peer is aborted; m_refusingPeers logs
        // only the first refusal of each run, and the next accepted peer resets it.
        if (m_peerCount >= m_maxPeers) {
            if (!m_refusingPeers)
                kavriLog(
                    QStringLiteral("[SingleInstance] closing connections beyond %1 at once").arg(m_maxPeers));
            m_refusingPeers = true;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_refusingPeers = false;
        ++m_peerCount;
        // Counted before the user check, so a refused peer also holds a slot until it is destroyed
        // and decrements the count.
        connect(socket, &QObject::destroyed, this, [this] { --m_peerCount; });
        if (!peerIsSameUser(socket)) {
            kavriLog(QStringLiteral("[SingleInstance] refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Caps buffering per peer at one full line.
        socket->setReadBufferSize(maxLineBytes);
        // Tied to the socket as context, so the timer is dropped if the socket goes first;
        // otherwise a peer that has not finished within the limit is aborted.
        QTimer::singleShot(m_peerReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that arrived before readyRead was connected would raise no further signal.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // The buffer is capped at maxLineBytes, so once it is full without a line feed the line
        // can never complete.
        if (socket->bytesAvailable() >= maxLineBytes) {
            kavriLog(QStringLiteral("[SingleInstance] dropped an over-long line"));
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(maxLineBytes + 1).chopped(1);
    // One line per connection: later data from this peer is ignored.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // Acknowledged before the URL is checked, so the sending launch can exit either way.
    socket->write(ackLine);
    socket->flush();
    socket->disconnectFromServer();

    if (line.isEmpty()) {
        Q_EMIT activationRequested();
        return;
    }
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!isAcceptedUrl(url)) {
        kavriLog(QStringLiteral("[SingleInstance] ignored a handed-over address that is not a kavri: URL"));
        return;
    }
    Q_EMIT urlReceived(url);
}
