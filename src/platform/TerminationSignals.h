#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a closed terminal, Ctrl+C in the terminal that
// started the application) into a signal on the UI thread, so the application quits through its
// normal path (engine stopped, settings flushed, running writes finished, unsaved edits kept) instead
// of dying wherever it was. The handler only writes the signal's number into a socket; everything
// else happens in the event loop. One instance per process.
class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
