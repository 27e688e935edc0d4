#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

class HandshakeGate;
class QSocketNotifier;
class QWebSocket;
class QWebSocketServer;
class StandinDemo;

// The stand-in engine: listens on 127.0.0.1, prints "SIDECAR_PORT=<port>" and serves the engine
// protocol. With a script it does exactly what the script says (see main.cpp for the format); without
// one it hands every message to the demo engine. It is a test fixture, never the real engine.
class StandinEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandinEngine)

public:
    // `script` empty means demo mode.
    explicit StandinEngine(const QJsonObject& script, QObject* parent = nullptr);
    ~StandinEngine() override;

    // Starts listening and runs the start-up actions. False when the server cannot listen.
    bool start();

private:
    void onNewConnection();
    void onTextMessage(QWebSocket* socket, const QString& text);
    void onSigterm();

    // Runs `actions` one after the other; "sleepMs" and "waitForFile" pause without blocking the event
    // loop.
    void runActions(const QJsonArray& actions, QPointer<QWebSocket> socket, const QJsonObject& trigger,
                    int from = 0);
    // Runs `resume` once `path` exists (at once when it does already).
    void whenFileExists(const QString& path, const std::function<void()>& resume);
    // Runs one action; returns the pause (ms) to take before the next one, or -1 to stop.
    int runAction(const QJsonObject& action, QWebSocket* socket, const QJsonObject& trigger);

    QString substitute(const QString& text, const QJsonObject& trigger) const;
    QJsonValue substituteValue(const QJsonValue& value, const QJsonObject& trigger) const;
    void streamDeltas(QWebSocket* socket, int count, const QJsonObject& trigger);
    void record(const QString& text);
    void installSigtermHandler();

    QJsonObject m_script;
    QWebSocketServer* m_server = nullptr;
    HandshakeGate* m_gate = nullptr;
    StandinDemo* m_demo = nullptr;
    QPointer<QWebSocket> m_lastSocket;
    QHash<QString, QString> m_lastSeen; // last string value seen for each key of an inbound message
    QSocketNotifier* m_sigtermNotifier = nullptr;
    bool m_ignoreSigterm = false;
};
