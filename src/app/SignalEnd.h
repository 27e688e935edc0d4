#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// What a termination signal does: the unsaved edits are kept in recovery copies, then the application
// ends. Keeping them writes and flushes a copy, and a disk that takes its time (a failing drive, a
// mount that stopped answering) must not hold the end for as long as it likes: once the keep has run
// past its bound, the application ends with the copy as far as it got. When the keep answers in time
// that it could not keep the edits, the question about them is asked instead, and nothing ends; a
// later signal then ends the application only once a copy is kept, however long that takes.
//
// What it must never do: end the application while a question about the edits waits for the user.
class SignalEnd final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalEnd)

public:
    // How long keeping the edits may take; the end itself then takes at most ExitDeadline's.
    static constexpr std::chrono::milliseconds keepLimit{3000};

    // Keeps the edits and closes the window when they were kept, telling `done` whether it closed.
    using Keep = std::function<void(std::function<void(bool closed)> done)>;

    SignalEnd(Keep keep, std::function<void()> end, std::chrono::milliseconds limit = keepLimit,
              QObject* parent = nullptr);

    // A signal came. Another one while the edits are being kept changes nothing.
    void received();

private:
    Keep m_keep;
    std::function<void()> m_end;
    QTimer m_bound;
    bool m_keeping = false;
    // The keep answered that it could not keep the edits: the question about them is up.
    bool m_asked = false;
    bool m_ended = false;
};
