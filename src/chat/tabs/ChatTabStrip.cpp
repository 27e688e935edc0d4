/*
 * A sideways scroll area whose content widget holds the tab row. It has no scroll bars and moves
 * only by the wheel or by code. Scroll bar value and range changes, its own resizes and resizes of
 * the content widget all run updateEdges. updateEdges recomputes the ScrollEdges, keeps the fade
 * overlay over the viewport and on top, and emits edgesChanged only on a real change. The overlay
 * reads those edges when it paints.
 */
#include "chat/tabs/ChatTabStrip.h"

#include "theme/AppPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Painted over the viewport in the bar's background colour: the strip's content shows through
// where the fade is clear. Ignores the pointer so the tabs below stay clickable.
class StripFade final : public QWidget
{
public:
    StripFade(const ChatTabStrip* strip, QWidget* parent) : QWidget(parent), m_strip(strip)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ScrollEdges& edges = m_strip->edges();
        // Both edges reached means the whole row fits, so no fade is drawn.
        if (edges.atLeading && edges.atTrailing)
            return;
        QPainter painter(this);
        const QColor solid = AppPalette::background().resolve(this);
        QColor clear = solid;
        clear.setAlphaF(0);
        // Each fade is 4 % of the overlay's width: a 500-pixel viewport gives 20 pixels.
        const qreal fade = width() * ChatTabStrip::fadeFraction;
        if (!edges.atLeading) {
            // The leading gradient runs from solid background at x = 0 to clear, covering tabs cut
            // off at the left.
            QLinearGradient gradient(0, 0, fade, 0);
            gradient.setColorAt(0, solid);
            gradient.setColorAt(1, clear);
            painter.fillRect(QRectF(0, 0, fade, height()), gradient);
        }
        if (!edges.atTrailing) {
            QLinearGradient gradient(width() - fade, 0, width(), 0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(1, solid);
            painter.fillRect(QRectF(width() - fade, 0, fade, height()), gradient);
        }
    }

private:
    const ChatTabStrip* m_strip;
};

} // namespace

ChatTabStrip::ChatTabStrip(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_row(new QHBoxLayout(m_content))
{
    setObjectName(QStringLiteral("ChatTabStrip"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: the content keeps its own width, so a row wider than the viewport can be
    // scrolled.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // SetFixedSize sizes the content widget to the row's size hint, so adding tabs resizes it and
    // the event filter sees that.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_content);
    m_content->installEventFilter(this);
    // The overlay is a child of the viewport, raised above the content widget so it paints on top.
    m_fade = new StripFade(this, viewport());
    m_fade->raise();

    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChatTabStrip::updateEdges);
    connect(bar, &QScrollBar::rangeChanged, this, &ChatTabStrip::updateEdges);
}

void ChatTabStrip::setLeadingInset(int inset)
{
    m_row->setContentsMargins(inset, 0, 0, 0);
}

void ChatTabStrip::updateEdges()
{
    const ScrollEdges edges = ChatTabsGeometry::scrollEdges(horizontalScrollBar()->value(),
                                                            viewport()->width(), m_content->width());
    // The overlay is refitted to the viewport on every call, and raised again to stay above the
    // content.
    m_fade->setGeometry(viewport()->rect());
    m_fade->raise();
    // Unchanged edges mean no repaint and no signal.
    if (edges == m_edges)
        return;
    m_edges = edges;
    m_fade->update();
    Q_EMIT edgesChanged(edges);
}

void ChatTabStrip::wheelEvent(QWheelEvent* event)
{
    // Either axis moves the row sideways: most mice have only the vertical wheel.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int step = 0;
    // The larger axis gives the step. Pixel deltas are used as they are; angle deltas are halved,
    // so one 120-unit wheel notch moves 60 pixels.
    if (!pixels.isNull())
        step = std::abs(pixels.x()) >= std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        step = (std::abs(angle.x()) >= std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
    QScrollBar* bar = horizontalScrollBar();
    // A positive step (wheel up or left) lowers the value and scrolls towards the first tab;
    // setValue keeps the value within the bar's range.
    bar->setValue(bar->value() - step);
    event->accept();
}

void ChatTabStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateEdges();
    // resized lets the bar recompute the tab widths for the new strip width.
    Q_EMIT resized();
}

bool ChatTabStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        updateEdges();
    return QScrollArea::eventFilter(watched, event);
}
