#pragma once

#include "transcript/scroll/TranscriptScrollController.h"
#include "transcript/scroll/TranscriptScrollHost.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>

#include <functional>
#include <memory>

class ThinScroller;

// The vertical scroll container of the transcript, and of any long read-only document that wants the
// same care (the rendered Markdown file): a column widget sized to the viewport's width and its
// content's height for that width, scrolled by the vertical bar, with the rules of
// TranscriptScrollController on top. The owner hands it a complete set of inputs on every change
// (update); the area measures only when those rules ask it to.
//
// The user taking over is any vertical scrolling of theirs: the wheel (when its vertical movement
// dominates), keys that scroll, and dragging or clicking the scroller. Programmatic scrolls never
// count. A running scroll animation is stopped before any other scroll.
class TranscriptScrollArea final : public QScrollArea, private TranscriptScrollHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptScrollArea)

public:
    // `initial` counts as already seen (its requests are never acted on); call update() with the same
    // inputs right after, as with any later change.
    explicit TranscriptScrollArea(const TranscriptScrollInputs& initial = {}, QWidget* parent = nullptr);
    ~TranscriptScrollArea() override;

    // The scrolled column; the area takes ownership. `measure` gives its height for a width; without
    // it the widget's own height-for-width (or size hint) is used.
    void setDocument(QWidget* document, std::function<int(int)> measure = {});
    QWidget* document() const { return widget(); }
    // Lays the document's children out at once (a document without a QLayout places them itself).
    void setLayoutHandler(std::function<void()> handler) { m_onLayout = std::move(handler); }
    void setReduceMotionSource(std::function<bool()> source) { m_reduceMotion = std::move(source); }

    void update(const TranscriptScrollInputs& inputs) { m_controller->update(inputs); }
    const TranscriptScrollController& controller() const { return *m_controller; }
    int offset() const;
    // The document grew or shrank by `dy` above what is shown: the offset moves with it so the view
    // holds still (a running scroll animation carries on to its moved end). Not the user scrolling.
    void moveOffsetBy(int dy);
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    // After every layout or scroll.
    void scrollMetricsChanged(const TranscriptScrollMetrics& metrics);
    void nearBottomChanged(bool nearBottom);
    void scrollOffsetChanged(int offset);
    // The user scrolled (wheel, scroller, keys): before the view moves.
    void userScrollStarted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize viewportSize() const override;
    QSize documentSize() const override;
    void setDocumentSize(const QSize& size) override;
    int fittingHeight(int width) override;
    void rehostContent() override;
    void layoutSubtree() override;
    int scrollOffset() const override;
    void setScrollOffset(int offset) override;
    void animateScrollOffset(int offset, TranscriptScrollAnimation animation,
                             std::function<void()> finished) override;
    std::optional<int> scrollAnimationTarget() const override;
    bool reduceMotion() const override;
    void setShowsVerticalScroller(bool shows) override;
    void defer(std::function<void()> job) override;
    void after(int ms, std::function<void()> job) override;
    void reportScrollMetrics(const TranscriptScrollMetrics& metrics) override;
    void reportNearBottom(bool nearBottom) override;
    void reportScrollOffset(int offset) override;
    void reportUserScroll() override;

    void userScrolled();

    std::unique_ptr<TranscriptScrollController> m_controller;
    std::function<int(int)> m_measure;
    std::function<void()> m_onLayout;
    std::function<bool()> m_reduceMotion;
    std::function<void()> m_animationFinished;
    QPropertyAnimation m_animation;
    ThinScroller* m_scroller = nullptr;
    bool m_inWheel = false;
    bool m_programmatic = false;
};
