#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 standing in for the hosted services in tests. Routes are keyed
// by method and path; each answers from a queue of scripted responses (then its fallback), or from a
// handler. Every request is recorded. Each connection serves one request and is closed.
class FakeHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        // The reply is held back until release() (tests that need a request in flight).
        bool held = false;

        static Response json(int status, const QByteArray& body)
        {
            return Response{status, body, {}, {}, false};
        }
    };
    using Handler = std::function<Response(const Request&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    bool listen();
    // Stops accepting connections (tests of an unreachable service).
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" plus `path`.
    QUrl url(const QString& path = QString()) const;

    void enqueue(const QByteArray& method, const QString& path, const Response& response);
    void setFallback(const QByteArray& method, const QString& path, const Response& response);
    void setHandler(const QByteArray& method, const QString& path, Handler handler);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const
    {
        return int(requests(method, path).size());
    }
    void clearRequests() { m_requests.clear(); }

    // Sends every held response.
    void release();

Q_SIGNALS:
    void requestReceived(const FakeHttpServer::Request& request);

private:
    struct Route
    {
        QQueue<Response> queue;
        std::optional<Response> fallback;
        Handler handler;
    };
    static QString routeKey(const QByteArray& method, const QString& path);
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    static void send(QTcpSocket* socket, const Response& response);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, Response>> m_held;
};
