#pragma once

// An application that times every event its loop delivers at the top level, for the benchmarks that
// tell a long stall apart by where the time went (set KAVRI_BENCH_TURNS to have them print it).

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>

#include <algorithm>

#include <sys/resource.h>

// Times every event the loop delivers at the top level, so the longest turns of an open can be told
// apart by what handled them.
class TurnTimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    struct Turn
    {
        double ms = 0;
        QString what;
        double startMs = 0; // since the recording began
        // What the thread itself did meanwhile: its processor time, the page faults it took and the
        // times it was made to wait (a long turn with little processor time waited on something).
        double cpuMs = 0;
        long minorFaults = 0;
        long majorFaults = 0;
        long waits = 0;
        long preempted = 0;
    };

    static rusage threadUsage()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage;
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Only the window's own thread: another thread's events hold no turn of it (and are counted
        // here without a lock).
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Paint events are sent inside a turn: counted at any depth, by widget.
        if (m_recording && event->type() == QEvent::Paint)
            ++m_paints[QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                       receiver->objectName()];
        if (!m_recording || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const double startMs = double(m_since.nsecsElapsed()) / 1e6;
        QString what = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                       receiver->objectName() + QStringLiteral(" event ") +
                       QString::number(int(event->type()));
        // A timer or a helper object says little by itself: whose it is says more.
        if (!receiver->isWidgetType() && receiver->parent())
            what += QStringLiteral(" (of ") +
                    QString::fromLatin1(receiver->parent()->metaObject()->className()) + QLatin1Char(')');
        const rusage before = threadUsage();
        const bool handled = QApplication::notify(receiver, event);
        const rusage after = threadUsage();
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        m_turns.push_back(
            {double(clock.nsecsElapsed()) / 1e6, what, startMs,
             ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime),
             after.ru_minflt - before.ru_minflt, after.ru_majflt - before.ru_majflt,
             after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw});
        --m_depth;
        return handled;
    }

    void record(bool on)
    {
        m_recording = on;
        if (on) {
            m_turns.clear();
            m_paints.clear();
            m_since.start();
        }
    }
    const QList<Turn>& turns() const { return m_turns; }
    const QMap<QString, int>& paints() const { return m_paints; }
    // The longest `count` turns, longest first.
    QList<Turn> longest(int count) const
    {
        QList<Turn> turns = m_turns;
        std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.ms > b.ms; });
        return turns.mid(0, count);
    }

private:
    QElapsedTimer m_since;
    QList<Turn> m_turns;
    QMap<QString, int> m_paints;
    int m_depth = 0;
    bool m_recording = false;
};
