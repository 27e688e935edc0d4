#pragma once

#include <QObject>

// What a copy button shows after a press ("copied", or "failed") until a reset returns it to idle.
// A button keeps its own, or shows one kept elsewhere: the transcript keeps one per copy button of a
// message so that a row released and built again shows the feedback (and returns to idle) as the row
// before would have, its pending resets included.
class CopyFeedback final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyFeedback)

public:
    enum class State
    {
        idle,
        copied,
        failed
    };

    explicit CopyFeedback(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return m_state; }
    void setState(State state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT stateChanged();
    }

Q_SIGNALS:
    void stateChanged();

private:
    State m_state = State::idle;
};
