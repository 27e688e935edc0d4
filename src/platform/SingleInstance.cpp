#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int peerReadTimeoutMs = 2000;
const QByteArray ackLine = QByteArrayLiteral("OK\n");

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
    return QDir::tempPath() + QStringLiteral("/kavri-%1/instance").arg(getuid());
}

bool SingleInstance::isAcceptedUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("kavri");
}

std::optional<QUrl> SingleInstance::urlFromArguments(const QStringList& arguments)
{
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
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        kavriLog(QStringLiteral("[SingleInstance] cannot create ") + folder);
        return false;
    }
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(folder);
    if (chmod(native.constData(), 0700) != 0 || lstat(native.constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0077) != 0) {
        // Someone else owns the folder or can enter it: a socket there could be theirs.
        kavriLog(QStringLiteral("[SingleInstance] refusing a socket folder that is not private: ") + folder);
        return false;
    }
    return true;
}

bool SingleInstance::forward(const QUrl& url, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = url.toEncoded();
    line.append('\n');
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
    if (socket.read(ackLine.size()) != ackLine)
        kavriLog(QStringLiteral("[SingleInstance] the running instance did not confirm the address"));
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // A socket file left behind by an instance that crashed answers nobody: replace it. One that
        // answers belongs to a running instance, so this launch forwards instead.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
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
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            kavriLog(QStringLiteral("[SingleInstance] refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(maxLineBytes);
        QTimer::singleShot(peerReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxLineBytes) {
            kavriLog(QStringLiteral("[SingleInstance] dropped an over-long line"));
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(maxLineBytes + 1).chopped(1);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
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
