#pragma once

#include <QMetaType>
#include <QString>

// The state of the engine link as a plain value: stopped, starting, connected with the engine's port,
// or failed with a message saying why. Two states are equal when their case and their payload are.
// The engine link owns and publishes it; views (the status badge, the chat view) only read it.
class SidecarState
{
public:
    enum class Kind
    {
        stopped,
        starting,
        connected,
        failed
    };

    SidecarState() = default; // stopped

    static SidecarState stopped() { return SidecarState(); }
    static SidecarState starting() { return SidecarState(Kind::starting, 0, {}); }
    static SidecarState connected(int port) { return SidecarState(Kind::connected, port, {}); }
    static SidecarState failed(const QString& message) { return SidecarState(Kind::failed, 0, message); }

    Kind kind() const { return m_kind; }
    bool isStopped() const { return m_kind == Kind::stopped; }
    bool isStarting() const { return m_kind == Kind::starting; }
    bool isConnected() const { return m_kind == Kind::connected; }
    bool isFailed() const { return m_kind == Kind::failed; }

    // The engine's port; 0 unless connected.
    int port() const { return m_port; }
    // Why the engine failed; empty unless failed (and possibly empty then too).
    const QString& message() const { return m_message; }

    friend bool operator==(const SidecarState& a, const SidecarState& b)
    {
        return a.m_kind == b.m_kind && a.m_port == b.m_port && a.m_message == b.m_message;
    }
    friend bool operator!=(const SidecarState& a, const SidecarState& b) { return !(a == b); }

private:
    SidecarState(Kind kind, int port, const QString& message) : m_kind(kind), m_port(port), m_message(message)
    {}

    Kind m_kind = Kind::stopped;
    int m_port = 0;
    QString m_message;
};

Q_DECLARE_METATYPE(SidecarState)
