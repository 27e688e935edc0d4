/*
 * Puts a document widget in a QScrollArea that scrolls vertically and serves as the host that
 * TranscriptScrollController drives. The controller calls the private host methods to read the
 * viewport and document sizes, resize the document, set or animate the scroll bar's value, queue
 * work and report metrics, which the area re-emits as signals. User input reaches the controller
 * through userScrolled: wheel events whose vertical movement dominates, bar actions outside a
 * wheel event or a programmatic set, and scroller presses and actions. m_programmatic and
 * m_inWheel bracket the area's own bar changes and the base wheel handling so these do not count
 * as the user. Offset changes reach the controller through a queued call, so its metrics are read
 * after the bar has moved.
 */
#include "transcript/scroll/TranscriptScrollArea.h"

#include "components/FocusFrame.h"
#include "components/ThinScroller.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

TranscriptScrollArea::TranscriptScrollArea(const TranscriptScrollInputs& initial, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The document keeps the size setDocumentSize gives it from the controller's measurement; the
    // area does not stretch it to the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The viewport paints the window background under the rows: nothing else does, and on X11 an
    // unpainted area keeps whatever was drawn there before.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    // The overlay scroller's signals are connected below alongside those of the area's own bar.
    m_scroller = ThinScroller::overlay(this, Qt::Vertical);
    FocusFrame::install(this);

    QScrollBar* bar = verticalScrollBar();
    m_animation.setTargetObject(bar);
    m_animation.setPropertyName("value");
    // The callback is taken out before it runs, so it runs at most once, and a callback that
    // starts a new animation keeps the new callback it stores.
    connect(&m_animation, &QPropertyAnimation::finished, this, [this] {
        if (auto done = std::exchange(m_animationFinished, nullptr))
            done();
    });
    // Offset changes and the user's own scrolling through the bar (keys on the area, clicks and drags
    // on the scroller). The wheel is judged in wheelEvent instead.
    connect(bar, &QScrollBar::valueChanged, this,
            [this] { defer([this] { m_controller->clipBoundsDidChange(); }); });
    // Wheel scrolling handed to the base class also triggers bar actions; m_inWheel keeps them
    // from counting, because wheelEvent has already decided whether the wheel is the user taking
    // over.
    connect(bar, &QScrollBar::actionTriggered, this, [this] {
        if (!m_inWheel && !m_programmatic)
            userScrolled();
    });
    connect(m_scroller, &QScrollBar::sliderPressed, this, &TranscriptScrollArea::userScrolled);
    connect(m_scroller, &QScrollBar::actionTriggered, this, [this] {
        if (!m_inWheel)
            userScrolled();
    });

    // The controller is built after the connections; the cast picks the private
    // TranscriptScrollHost base that the controller calls back through.
    m_controller =
        std::make_unique<TranscriptScrollController>(static_cast<TranscriptScrollHost&>(*this), initial);
}

TranscriptScrollArea::~TranscriptScrollArea()
{
    // Stopping the animation first keeps it from moving the bar after the controller is gone.
    m_animation.stop();
    m_controller.reset();
}

void TranscriptScrollArea::setDocument(QWidget* document, std::function<int(int)> measure)
{
    m_measure = std::move(measure);
    // The old document is detached and deleted later rather than at once, since it may still be in
    // use during the current event.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    setWidget(document);
}

int TranscriptScrollArea::offset() const
{
    return verticalScrollBar()->value();
}

void TranscriptScrollArea::moveOffsetBy(int dy)
{
    // A zero shift does nothing, not even a metrics publish.
    if (dy == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool animating = m_animation.state() == QAbstractAnimation::Running;
    // Example: an animation from 100 to 500 lasting 200 ms, 50 ms in, and dy 30: the bar jumps by
    // 30, then a fresh animation runs from there to 530 over the remaining 150 ms.
    const int end = animating ? m_animation.endValue().toInt() + dy : 0;
    const int remaining = animating ? std::max(1, m_animation.duration() - m_animation.currentTime()) : 0;
    // The finished callback is held across stop() and the restart, so it belongs to the new
    // animation.
    std::function<void()> finished = animating ? std::exchange(m_animationFinished, nullptr) : nullptr;
    m_animation.stop();
    // Flagged so the shift is never taken as the user scrolling.
    m_programmatic = true;
    bar->setValue(bar->value() + dy);
    m_programmatic = false;
    if (animating) {
        m_animation.setStartValue(bar->value());
        m_animation.setEndValue(end);
        m_animation.setDuration(remaining);
        m_animationFinished = std::move(finished);
        m_animation.start();
    }
    // Published at once as well as through the deferred valueChanged path, so listeners see the
    // shifted offset before the next event.
    m_controller->clipBoundsDidChange();
}

void TranscriptScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // With a fixed-size document the range comes from its height: a 2000-pixel document in a
    // 600-pixel viewport gives 0 to 1400, with a page step of 600.
    verticalScrollBar()->setRange(0, std::max(0, documentSize().height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // The controller remeasures only when the width has moved past its threshold.
    m_controller->layout();
}

void TranscriptScrollArea::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    m_controller->layout();
}

void TranscriptScrollArea::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas (touchpads) are preferred; otherwise angle deltas. A mostly horizontal wheel
    // still goes to the base class but does not stop the animation or count as the user.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    if (std::abs(delta.y()) > std::abs(delta.x())) {
        m_animation.stop();
        userScrolled();
    }
    m_inWheel = true;
    QScrollArea::wheelEvent(event);
    m_inWheel = false;
}

void TranscriptScrollArea::keyPressEvent(QKeyEvent* event)
{
    // The page keys and arrows come from the scroll area itself; Home and End are added here. Either
    // way the bar reports an action, which counts as the user scrolling.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            // triggerAction emits actionTriggered, so Home and End reach userScrolled through the
            // constructor's connection.
            verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home
                                                   ? QAbstractSlider::SliderToMinimum
                                                   : QAbstractSlider::SliderToMaximum);
            event->accept();
            return;
        }
    }
    QScrollArea::keyPressEvent(event);
}

void TranscriptScrollArea::userScrolled()
{
    // The finished callback is dropped along with the animation, so it never runs after the user
    // takes over.
    m_animation.stop();
    m_animationFinished = nullptr;
    m_controller->userDidScroll();
}

QSize TranscriptScrollArea::viewportSize() const
{
    // A hidden area has a made-up size; nothing is measured until it is shown at its real one.
    return isVisible() ? viewport()->size() : QSize();
}

QSize TranscriptScrollArea::documentSize() const
{
    // With no document this is an invalid QSize, which the controller's size checks treat as
    // nothing to measure.
    return widget() ? widget()->size() : QSize();
}

void TranscriptScrollArea::setDocumentSize(const QSize& size)
{
    QWidget* doc = widget();
    // An unchanged size returns early, so no deferred documentFrameDidChange is queued.
    if (!doc || doc->size() == size)
        return;
    doc->resize(size);
    // The area picks the new size up only from the resize event, which a hidden area gets late; the
    // range must be right before anything scrolls.
    m_programmatic = true;
    verticalScrollBar()->setRange(0, std::max(0, size.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    m_programmatic = false;
    // Deferred so the controller reacts after the current layout pass has finished.
    defer([this] { m_controller->documentFrameDidChange(); });
}

int TranscriptScrollArea::fittingHeight(int width)
{
    QWidget* doc = widget();
    // Every path returns at least 1; the measure callback wins over the widget's height-for-width,
    // which wins over its size hint.
    if (!doc)
        return 1;
    if (m_measure)
        return std::max(1, m_measure(width));
    if (doc->hasHeightForWidth())
        return std::max(1, doc->heightForWidth(width));
    return std::max(1, doc->sizeHint().height());
}

void TranscriptScrollArea::rehostContent()
{
    // The rows measure themselves afresh in the pass that follows; there is nothing to rebuild here.
}

void TranscriptScrollArea::layoutSubtree()
{
    // A layout handler, when set, replaces activating the document's own QLayout.
    if (m_onLayout)
        m_onLayout();
    else if (QWidget* doc = widget(); doc && doc->layout())
        doc->layout()->activate();
}

int TranscriptScrollArea::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void TranscriptScrollArea::setScrollOffset(int offset)
{
    // Setting the offset directly cancels any animation and drops its callback.
    m_animation.stop();
    m_animationFinished = nullptr;
    m_programmatic = true;
    verticalScrollBar()->setValue(offset);
    m_programmatic = false;
}

void TranscriptScrollArea::animateScrollOffset(int offset, TranscriptScrollAnimation animation,
                                               std::function<void()> finished)
{
    m_animation.stop();
    const bool bottom = animation == TranscriptScrollAnimation::bottom;
    // Bottom scrolls take 180 ms easing out; pin scrolls take 320 ms easing in and out.
    m_animation.setDuration(bottom ? 180 : 320);
    m_animation.setEasingCurve(bottom ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    m_animation.setStartValue(verticalScrollBar()->value());
    m_animation.setEndValue(offset);
    m_animationFinished = std::move(finished);
    m_animation.start();
}

std::optional<int> TranscriptScrollArea::scrollAnimationTarget() const
{
    if (m_animation.state() != QAbstractAnimation::Running)
        return std::nullopt;
    return m_animation.endValue().toInt();
}

bool TranscriptScrollArea::reduceMotion() const
{
    // False when no source has been set.
    return m_reduceMotion && m_reduceMotion();
}

void TranscriptScrollArea::setShowsVerticalScroller(bool shows)
{
    m_scroller->setVisible(shows);
}

void TranscriptScrollArea::defer(std::function<void()> job)
{
    // Runs from the event loop after the current call returns; the job is bound to this area as
    // its context.
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

void TranscriptScrollArea::after(int ms, std::function<void()> job)
{
    // Bound to this area as context, so the job is not run once the area is destroyed.
    QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(job));
}

void TranscriptScrollArea::reportScrollMetrics(const TranscriptScrollMetrics& metrics)
{
    Q_EMIT scrollMetricsChanged(metrics);
}

void TranscriptScrollArea::reportNearBottom(bool nearBottom)
{
    Q_EMIT nearBottomChanged(nearBottom);
}

void TranscriptScrollArea::reportScrollOffset(int offset)
{
    Q_EMIT scrollOffsetChanged(offset);
}

void TranscriptScrollArea::reportUserScroll()
{
    Q_EMIT userScrollStarted();
}
