#pragma once

#include <QObject>

class QWidget;

// For the start-up benchmark: when KAVRI_REPORT_FIRST_PAINT is set, prints the line
// "KAVRI_FIRST_PAINT" to standard output once the watched window has painted its first frame, and
// answers each line "ping" on standard input with "KAVRI_PONG" from the UI thread's event loop, so
// the benchmark can tell when the window would answer input. Without the variable it does nothing.
class FirstPaintMarker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstPaintMarker)

public:
    static constexpr const char* environmentVariable = "KAVRI_REPORT_FIRST_PAINT";

    // Watches `window` (and its children) when the variable is set.
    static void installIfRequested(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaintMarker(QWidget* window);

    void answerPings();

    QWidget* m_window;
    bool m_reported = false;
};
