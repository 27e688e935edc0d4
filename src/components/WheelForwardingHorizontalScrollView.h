#pragma once

#include "components/HorizontalScrollGeometry.h"

#include <QScrollArea>

class HorizontalOverflowIndicator;
class ThinScroller;
class HorizontalOverflowFade;

// Shows content that may be wider than its room (a code block, a table) in a horizontal-only scroll
// area inside a vertically scrolling page. A wheel or trackpad gesture that is more vertical than
// horizontal goes on to the enclosing scroll area, so the page keeps scrolling when the pointer
// crosses a wide block; only gestures at least as horizontal as vertical scroll the block. The view is
// as tall as its content and takes the width it is given. It can show a fade along its trailing edge
// while content lies beyond it, and a slim draggable overflow indicator along its bottom edge.
class WheelForwardingHorizontalScrollView : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WheelForwardingHorizontalScrollView)

public:
    static constexpr int fadeWidth = 28;
    static constexpr double fadeOpacity = 0.78;

    WheelForwardingHorizontalScrollView(QWidget* content, bool autohidesHorizontalScroller,
                                        bool showsOverflowFade, bool showsOverflowIndicator,
                                        QWidget* parent = nullptr);

    QWidget* content() const { return widget(); }

    // The last published measurement and overflow state.
    const HorizontalScrollMetrics& scrollMetrics() const { return m_metrics; }
    bool showsTrailingOverflow() const { return m_showsTrailingOverflow; }
    bool hasHorizontalScroller() const { return m_hasScroller; }
    bool isFadeShown() const;
    bool isIndicatorShown() const;
    HorizontalOverflowIndicator* indicator() const { return m_indicator; }

    // Scrolls to the request's offset, clamped, unless a request with that id was applied already.
    void applyScrollRequest(const HorizontalScrollRequest& request);
    const HorizontalScrollRequest& lastRequest() const { return m_request; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void scrollMetricsChanged(const HorizontalScrollMetrics& metrics);
    void showsTrailingOverflowChanged(bool shows);

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize fittingSize() const;
    void relayout();
    void publish();
    bool handleWheel(QWheelEvent* event);
    void requestScroll(double offsetX);

    bool m_autohide;
    bool m_allowsFade;
    bool m_allowsIndicator;
    bool m_hasScroller = false;
    bool m_showsTrailingOverflow = false;
    bool m_inLayout = false;
    HorizontalScrollMetrics m_metrics;
    HorizontalScrollRequest m_request;
    qint64 m_lastAppliedRequestID = 0;
    ThinScroller* m_scroller = nullptr;
    HorizontalOverflowFade* m_fade = nullptr;
    HorizontalOverflowIndicator* m_indicator = nullptr;
};
