#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Which indicator a subtle scroll view shows.
enum class SubtleScrollIndicatorStyle
{
    hidden, // none at all
    native, // the application's standard (thin overlay) scrollers, shown automatically
    custom, // the very thin vertical indicator painted by the view
};

// What a subtle scroll view last measured, in points.
struct SubtleScrollMetrics
{
    double viewportHeight = 0;
    double contentHeight = 0;
    double offsetY = 0;

    friend bool operator==(const SubtleScrollMetrics& a, const SubtleScrollMetrics& b)
    {
        return a.viewportHeight == b.viewportHeight && a.contentHeight == b.contentHeight &&
               a.offsetY == b.offsetY;
    }
    friend bool operator!=(const SubtleScrollMetrics& a, const SubtleScrollMetrics& b) { return !(a == b); }
};

// The measuring rules of a subtle scroll view, apart from any widget: which reports are accepted, when
// the content left below the viewport crosses 70 points (the near-bottom callback), when the view
// counts as scrolling (0.7 seconds after the last accepted movement, on the given clock), and where
// the thin indicator stands. Measurements arrive either as a whole scroll-geometry triple (no
// threshold) or one value at a time through a channel (sub-point jitter below 0.75 dropped, unless
// one side is 0). While a pane divider is dragged nothing is measured; reports are dropped, not queued.
class SubtleScrollModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtleScrollModel)

public:
    static constexpr double measurementThreshold = 0.75;
    static constexpr double nearBottomDistance = 70;
    static constexpr int idleDelayMs = 700;

    enum class Channel
    {
        viewportHeight,
        contentHeight,
        offset
    };

    struct Thumb
    {
        double height = 0;
        double y = 0;
    };

    explicit SubtleScrollModel(Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Told the new near-bottom state (true = near) each time it flips.
    void setNearBottomCallback(std::function<void(bool)> callback)
    {
        m_onNearBottomChange = std::move(callback);
    }

    void setPaneResizing(bool resizing) { m_isPaneResizing = resizing; }
    bool isPaneResizing() const { return m_isPaneResizing; }

    // The scroll-geometry path: the whole triple, ignored while a pane is being resized.
    void reportGeometry(double viewportHeight, double contentHeight, double offsetY);
    // A channel report: for the offset channel `value` is where the content's top lies relative to
    // the viewport's top (negative once scrolled down).
    void reportChannel(Channel channel, double value);
    // Stores a new triple and signals what follows from it (near-bottom flip, scrolling).
    void updateMetrics(double viewportHeight, double contentHeight, double offsetY);

    const SubtleScrollMetrics& metrics() const { return m_metrics; }
    // Derived from the metrics; the initial all-zero metrics count as near.
    bool isNearBottom() const { return isNear(m_metrics); }

    void setHovering(bool hovering);
    bool isHovering() const { return m_isHovering; }
    bool isScrolling() const { return m_isScrolling; }

    // Runs the pending idle check: clears the scrolling state once its 0.7 seconds have passed on the
    // clock. Called by the model's own timer; tests call it after moving a manual clock.
    void checkIdle();
    // Drops the pending idle check (the view went away); the scrolling state keeps its value.
    void cancelIdle();

    static bool indicatorVisible(SubtleScrollIndicatorStyle style, bool scrollsVertically,
                                 const SubtleScrollMetrics& metrics, bool hovering, bool scrolling);
    static double indicatorOpacity(bool hovering, bool scrolling);
    static Thumb thumbGeometry(const SubtleScrollMetrics& metrics);

Q_SIGNALS:
    void metricsChanged();
    void scrollingChanged(bool scrolling);
    void hoveringChanged(bool hovering);

private:
    static bool isNear(const SubtleScrollMetrics& m);
    void markScrolling();

    Clock& m_clock;
    std::function<void(bool)> m_onNearBottomChange;
    SubtleScrollMetrics m_metrics;
    bool m_isPaneResizing = false;
    bool m_isHovering = false;
    bool m_isScrolling = false;
    bool m_idlePending = false;
    qint64 m_idleDeadlineMs = 0;
    QTimer m_idleTimer;
};
