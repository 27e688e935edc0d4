/*
 * Parses HTTP/1.1 requests from local TCP connections, records them and answers each one from a
 * script per route. Each accepted socket gathers bytes in m_buffers until the headers and the
 * declared body are complete. The parsed request is then appended to m_requests, signalled, and
 * passed to respond(), which picks the handler, queue or fallback of the route for its method and
 * path. send() writes one whole reply and closes the connection, while held replies wait in m_held
 * until release().
 */
#include "support/FakeHttpServer.h"

#include <QPointer>
#include <QTcpSocket>

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // A connection still open when the server goes would report its end to members already gone.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->disconnect(this);
    // Sockets handed out by nextPendingConnection are children of the listening server, so they
    // are searched there as well.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

bool FakeHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + path);
}

QString FakeHttpServer::routeKey(const QByteArray& method, const QString& path)
{
    // A key reads like "GET /v1/items"; the query string never takes part in routing.
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

void FakeHttpServer::enqueue(const QByteArray& method, const QString& path, const Response& response)
{
    // operator[] creates an empty route on first use, so a queue can be filled before any fallback
    // or handler is set.
    m_routes[routeKey(method, path)].queue.enqueue(response);
}

void FakeHttpServer::setFallback(const QByteArray& method, const QString& path, const Response& response)
{
    m_routes[routeKey(method, path)].fallback = response;
}

void FakeHttpServer::setHandler(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes[routeKey(method, path)].handler = std::move(handler);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests(const QByteArray& method, const QString& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests) {
        // Matching is exact on method and path; requests differing only in their query all match.
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeHttpServer::release()
{
    // The list is emptied before sending, so a reply held later waits for the next release().
    // Sockets closed and deleted meanwhile read as null through QPointer and are skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto& [socket, response] : held) {
        if (socket)
            send(socket, response);
    }
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops any half-read request of the closing socket.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Lines are split on LF and trimmed, which also strips the CR of each CRLF.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Without a Content-Length header the body is empty. Example: headers ending at offset 40 with
    // Content-Length 5 need 49 buffered bytes, and the body is bytes 44 to 48.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Bytes past the body go with the buffer; the connection only ever serves this one request.
    m_buffers.remove(socket);
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    respond(socket, request);
}

void FakeHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    // Unrouted requests, and routes whose queue is used up and that have no fallback, get this
    // 404.
    Response response{404, R"({"message":"no route"})", "application/json", {}, false};
    auto it = m_routes.find(routeKey(request.method, request.path));
    if (it != m_routes.end()) {
        // A handler wins over the queue, and the queue over the fallback.
        if (it->handler)
            response = it->handler(request);
        else if (!it->queue.isEmpty())
            response = it->queue.dequeue();
        else if (it->fallback)
            response = *it->fallback;
    }
    if (response.held) {
        m_held.append({QPointer<QTcpSocket>(socket), response});
        return;
    }
    send(socket, response);
}

void FakeHttpServer::send(QTcpSocket* socket, const Response& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    // Response::json leaves contentType empty, so such replies carry no Content-Type line.
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // The socket closes once the written bytes have gone out, matching the Connection: close
    // header.
    socket->disconnectFromHost();
}
