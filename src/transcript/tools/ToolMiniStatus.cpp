/*
 * Draws a group row's small state chip as a capsule. For pending and running, a ShimmerText child
 * draws the label. For every other state, a dot and the label are painted directly. setState
 * creates the shimmer child when the state starts animating and deletes it when the animation
 * ends. sizeHint measures the same pieces that paintEvent draws, and resizeEvent keeps the shimmer
 * centred vertically at the left inset.
 */
#include "transcript/tools/ToolMiniStatus.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"
#include "transcript/ShimmerText.h"
#include "transcript/tools/ToolStateStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Insets, dot size and spacing are shared by sizeHint, resizeEvent and paintEvent, so the hint
// matches what is drawn.
constexpr int insetX = 6;
constexpr int insetY = 3;
constexpr int dot = 6;
constexpr int spacing = 4;

QFont labelFont()
{
    return UiFont::system(10, QFont::DemiBold);
}

} // namespace

// m_state starts at a state different from the one given, so the setState call below never takes
// its early return. For example, given pending it starts as running; given anything else it starts
// as pending.
ToolMiniStatus::ToolMiniStatus(ToolInvocation::State state, QWidget* parent)
    : QWidget(parent), m_state(state == ToolInvocation::State::pending ? ToolInvocation::State::running
                                                                       : ToolInvocation::State::pending)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setState(state);
}

bool ToolMiniStatus::shimmers() const
{
    return m_state == ToolInvocation::State::pending || m_state == ToolInvocation::State::running;
}

void ToolMiniStatus::setState(ToolInvocation::State state)
{
    if (m_state == state)
        return;
    m_state = state;
    const QString label = ToolStateStyle::displayLabel(state);
    setAccessibleName(label);
    if (shimmers()) {
        if (!m_shimmer) {
            m_shimmer = new ShimmerText(label, labelFont(), 1.35, this);
            // A child created after its parent is shown stays hidden unless it is shown
            // explicitly.
            m_shimmer->show();
        }
        // Moving from pending to running keeps the existing shimmer, so only its text changes.
        m_shimmer->setText(label);
        // The shimmer's position is set only in resizeEvent.
        m_shimmer->resize(m_shimmer->sizeHint());
    } else {
        // Deleting a null pointer does nothing, so a move between two non-animated states passes
        // through harmlessly.
        delete m_shimmer;
        m_shimmer = nullptr;
    }
    updateGeometry();
    update();
}

QSize ToolMiniStatus::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int text = fm.horizontalAdvance(ToolStateStyle::displayLabel(m_state));
    // The shimmer has no dot. For example, a label 50 wide gives content 50 while shimmering and 6
    // + 4 + 50 = 60 otherwise, plus 12 of insets.
    const int content = shimmers() ? text : dot + spacing + text;
    return QSize(content + 2 * insetX, fm.height() + 2 * insetY);
}

void ToolMiniStatus::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shimmer)
        m_shimmer->move(insetX, (height() - m_shimmer->height()) / 2);
}

void ToolMiniStatus::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ToolStateStyle::tint(m_state, this);
    const QColor fill = ToolStateStyle::miniStatusFill(m_state, this);
    QPainterPath capsule;
    // A radius of half the height turns both ends into semicircles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, fill);
    // While shimmering, the ShimmerText child draws the label, so only the capsule is painted
    // here.
    if (shimmers())
        return;
    p.setPen(Qt::NoPen);
    // The dot is a mark, not a word: a failure's keeps the system red the capsule is filled with, a
    // finished call's the system green.
    QColor mark = tint;
    if (ToolStateStyle::isFailure(m_state))
        mark = AppPalette::systemRed().resolve(this);
    else if (m_state == ToolInvocation::State::completed)
        mark = AppPalette::systemGreen().resolve(this);
    p.setBrush(mark);
    p.drawEllipse(QRectF(insetX, (height() - dot) / 2.0, dot, dot));
    p.setFont(labelFont());
    p.setPen(tint);
    p.drawText(QRectF(insetX + dot + spacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               ToolStateStyle::displayLabel(m_state));
}
