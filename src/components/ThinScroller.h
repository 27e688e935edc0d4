#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

class QAbstractScrollArea;

// An overlay-style scroll bar: 8 points thick, no track, only a rounded knob. Laid over the edge of a
// scroll area's viewport (see overlay()) it mirrors the area's own, hidden scroll bar, so the content
// keeps its full width. With auto-hide on, the knob shows while the content moves (and for 0.7 seconds
// after), while the pointer is over the scroller and while it is dragged.
class ThinScroller : public QScrollBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThinScroller)

public:
    static constexpr int thickness = 8;
    static constexpr int minimumKnobLength = 18;
    static constexpr int revealMs = 700;

    explicit ThinScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Puts a thin scroller over `area`'s viewport edge in place of the area's scroll bar for
    // `orientation` (which is switched off but keeps driving the scrolling). Owned by `area`.
    static ThinScroller* overlay(QAbstractScrollArea* area, Qt::Orientation orientation);

    void setAutoHide(bool autoHide);
    bool autoHide() const { return m_autoHide; }
    // Whether the knob is drawn now.
    bool isRevealed() const;
    // Where the knob lies, in the scroller's coordinates (empty when there is nothing to scroll).
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void attach(QAbstractScrollArea* area);
    void syncFromSource();
    void placeOverViewport();
    void reveal();
    void updateKnob();
    int valueForKnobStart(double knobStart) const;

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QScrollBar> m_source;
    bool m_autoHide = true;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_recentlyScrolled = false;
    bool m_syncing = false;
    bool m_knobDrawn = false;
    double m_dragOffset = 0;
    QTimer m_revealTimer;
};
