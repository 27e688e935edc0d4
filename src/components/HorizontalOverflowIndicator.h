#pragma once

#include "components/HorizontalScrollGeometry.h"

#include <QWidget>

#include <functional>
#include <optional>

// A slim, draggable bar that shows how far a wide block is scrolled: a 3-point track with a 4-point
// thumb, in a 12-point strip that takes drags. Dragging asks for a new offset through the callback;
// clicking the track does not page.
class HorizontalOverflowIndicator : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HorizontalOverflowIndicator)

public:
    static constexpr int stripHeight = 12;

    explicit HorizontalOverflowIndicator(std::function<void(double)> onScrollRequested,
                                         QWidget* parent = nullptr);

    void setMetrics(const HorizontalScrollMetrics& metrics);
    const HorizontalScrollMetrics& metrics() const { return m_metrics; }
    HorizontalScrollGeometry::IndicatorThumb thumb() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double translationX);

    std::function<void(double)> m_onScrollRequested;
    HorizontalScrollMetrics m_metrics;
    std::optional<double> m_dragStartOffsetX;
    double m_pressX = 0;
    bool m_pressed = false;
};
