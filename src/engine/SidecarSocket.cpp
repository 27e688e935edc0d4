#include "engine/SidecarSocket.h"

#include "engine/SidecarInbound.h"
#include "engine/SidecarSocketLink.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace {
constexpr int kCloseGraceMs = 2000;
const QString kClosedBeforeOpen = QStringLiteral("the WebSocket was closed before it opened");
const QString kNotConnected = QStringLiteral("the WebSocket is not connected");
} // namespace

void SidecarSocket::prepareInBackground()
{
#if QT_CONFIG(ssl)
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] { (void)QSslConfiguration::defaultConfiguration(); });
    });
#endif
}

SidecarSocket::SidecarSocket(QObject* parent)
    : QObject(parent), m_thread(new QThread), m_link(new SidecarSocketLink(defaultMaxIncomingMessageBytes))
{
    m_thread->setObjectName(QStringLiteral("kavri-engine-socket"));
    m_link->moveToThread(m_thread);
    // Queued: each arrives here in the order the link sent it, and is handed on in that order.
    connect(m_link, &SidecarSocketLink::connected, this, &SidecarSocket::onConnected);
    connect(m_link, &SidecarSocketLink::ended, this, [this](const QString& description) {
        arrive({Arrival::Kind::end, std::nullopt, description});
    });
    connect(m_link, &SidecarSocketLink::messageReceived, this, [this](const SidecarInbound& message) {
        arrive({Arrival::Kind::message, message, {}});
    });
    connect(m_link, &SidecarSocketLink::logLine, this, [this](const QString& line) {
        arrive({Arrival::Kind::logLine, std::nullopt, line});
    });
    m_thread->start();
}

SidecarSocket::~SidecarSocket()
{
    failHeld(kClosedBeforeOpen);
    // The link is deleted on its own thread (it aborts the connection there), and nothing of it is
    // left to signal this object once the thread has ended.
    SidecarSocketLink* link = m_link;
    QMetaObject::invokeMethod(
        link, [link] { delete link; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void SidecarSocket::setMaxIncomingMessageBytes(qint64 bytes)
{
    QMetaObject::invokeMethod(m_link, [link = m_link, bytes] { link->setMaxIncomingMessageBytes(bytes); });
}

void SidecarSocket::open(const QUrl& url, const QByteArray& token)
{
    m_phase = Phase::opening;
    QMetaObject::invokeMethod(m_link, [link = m_link, url, token] { link->open(url, token); });
}

void SidecarSocket::sendText(const QString& text, SendDone done)
{
    switch (m_phase) {
    case Phase::opening:
        m_held.append({text, std::move(done)});
        return;
    case Phase::open:
        post(text, std::move(done));
        return;
    case Phase::idle:
    case Phase::ended:
        if (done)
            done(false, m_endDescription.isEmpty() ? kNotConnected : m_endDescription);
        return;
    }
}

void SidecarSocket::post(QString text, const SendDone& done)
{
    // Once open, a message handed to the connection's thread is as good as written: the link writes
    // it before anything sent later, and a write that fails there can only be a connection that is
    // going away, which ends the link for everyone (and is logged). Answering now keeps the order of
    // a caller's own steps, such as a session's configuration before its first message.
    QMetaObject::invokeMethod(m_link, [link = m_link, text = std::move(text)] { link->send(text); });
    if (done)
        done(true, {});
}

void SidecarSocket::close()
{
    failHeld(kClosedBeforeOpen);
    if (m_phase == Phase::opening || m_phase == Phase::open)
        m_phase = Phase::ended;
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->close(); });
}

void SidecarSocket::closeAndDispose()
{
    const bool wasLive = m_phase == Phase::opening || m_phase == Phase::open;
    close();
    if (!wasLive) {
        deleteLater();
        return;
    }
    // onEnded deletes it once the engine has answered the close.
    m_disposing = true;
    QTimer::singleShot(kCloseGraceMs, this, &QObject::deleteLater);
}

void SidecarSocket::onConnected()
{
    if (m_phase != Phase::opening)
        return; // closed meanwhile; the link closes too
    m_phase = Phase::open;
    // Send in order.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held)
        post(h.text, h.done);
}

// The loop delivers in one go every event queued when it starts delivering: the messages that came in
// while the window was busy (a long reply streams faster than a frame) would be handled back to back
// for a tenth of a second and more, with nothing drawn and no key taken meanwhile. They wait here
// instead, and each turn takes what fits in its budget.
void SidecarSocket::arrive(Arrival arrival)
{
    m_arrivals.push_back(std::move(arrival));
    if (std::exchange(m_takeQueued, true))
        return;
    QMetaObject::invokeMethod(this, &SidecarSocket::takeArrivals, Qt::QueuedConnection);
}

void SidecarSocket::takeArrivals()
{
    m_takeQueued = false;
    QElapsedTimer clock;
    clock.start();
    // At least one a turn, however long it takes.
    while (!m_arrivals.empty()) {
        Arrival arrival = std::move(m_arrivals.front());
        m_arrivals.pop_front();
        switch (arrival.kind) {
        case Arrival::Kind::message:
            Q_EMIT messageReceived(*arrival.message);
            break;
        case Arrival::Kind::logLine:
            kavriLog(arrival.text);
            break;
        case Arrival::Kind::end:
            onEnded(arrival.text);
            break;
        }
        if (clock.elapsed() >= turnBudgetMs)
            break;
    }
    if (!m_arrivals.empty() && !std::exchange(m_takeQueued, true))
        QMetaObject::invokeMethod(this, &SidecarSocket::takeArrivals, Qt::QueuedConnection);
}

void SidecarSocket::onEnded(const QString& description)
{
    m_phase = Phase::ended;
    m_endDescription = description;
    failHeld(description);
    kavriLog(QLatin1String("[sidecar ws] recv error: ") + description);
    if (m_disposing)
        deleteLater();
}

void SidecarSocket::failHeld(const QString& error)
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (h.done)
            h.done(false, error);
    }
}
