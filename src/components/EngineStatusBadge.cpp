/*
 * Shows the engine's state as a coloured dot followed by a short caption, with a tooltip giving
 * more detail. setState stores the state, renews the tooltip, asks for a new layout and repaints.
 * caption, toolTipFor and dot each map the four state kinds. sizeHint and paintEvent measure the
 * caption in the same system font at the same pixel size, so the hint fits the drawn text.
 */
#include "components/EngineStatusBadge.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

EngineStatusBadge::EngineStatusBadge(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The tooltip is set at construction so that it matches the default state before any setState
    // call.
    setToolTip(toolTipFor(m_state));
}

void EngineStatusBadge::setState(const SidecarState& state)
{
    // An unchanged state does nothing, so it triggers no relayout or repaint.
    if (m_state == state)
        return;
    m_state = state;
    setToolTip(toolTipFor(state));
    updateGeometry();
    update();
}

QString EngineStatusBadge::displayedToolTip(const QString& toolTip)
{
    // A tooltip that Qt would read as rich text, such as a failure message containing tags, is
    // converted so that it shows literally on one unwrapped line. Plain text passes through
    // unchanged.
    return Qt::mightBeRichText(toolTip) ? Qt::convertFromPlainText(toolTip, Qt::WhiteSpaceNoWrap) : toolTip;
}

bool EngineStatusBadge::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Showing the converted text here and returning true replaces QWidget's own tooltip
        // handling, which would show the raw string.
        QToolTip::showText(help->globalPos(), displayedToolTip(toolTip()), this);
        return true;
    }
    return QWidget::event(event);
}

QString EngineStatusBadge::caption(const SidecarState& state)
{
    switch (state.kind()) {
    case SidecarState::Kind::connected:
        return QStringLiteral("Engine ready");
    case SidecarState::Kind::failed:
        return QStringLiteral("Engine error");
    case SidecarState::Kind::starting:
        return QStringLiteral("Engine starting");
    case SidecarState::Kind::stopped:
        return QStringLiteral("Engine off");
    }
    // A kind outside the four cases gets an empty caption.
    return {};
}

QString EngineStatusBadge::toolTipFor(const SidecarState& state)
{
    switch (state.kind()) {
    case SidecarState::Kind::connected:
        // The connected tooltip ends with the state's port number.
        return QStringLiteral("Connected to ws://127.0.0.1:") + QString::number(state.port());
    case SidecarState::Kind::failed:
        return QStringLiteral("Engine failed: ") + state.message();
    case SidecarState::Kind::starting:
        return QStringLiteral("Engine starting");
    case SidecarState::Kind::stopped:
        return QStringLiteral("Engine off");
    }
    return {};
}

EngineStatusBadge::Dot EngineStatusBadge::dot(const SidecarState& state)
{
    switch (state.kind()) {
    case SidecarState::Kind::connected:
        return Dot::green;
    case SidecarState::Kind::failed:
        return Dot::red;
    case SidecarState::Kind::starting:
        return Dot::yellow;
    case SidecarState::Kind::stopped:
        return Dot::gray;
    }
    return Dot::gray;
}

QSize EngineStatusBadge::sizeHint() const
{
    const QFontMetricsF fm(UiFont::system(captionPixelSize));
    const qreal width = dotSize + spacing + fm.horizontalAdvance(caption(m_state));
    // The height is the taller of the dot and the font's line, and both sizes are rounded up so
    // the text is not clipped.
    return QSize(int(std::ceil(width)), int(std::ceil(qMax<qreal>(dotSize, fm.height()))));
}

QSize EngineStatusBadge::minimumSizeHint() const
{
    // With the minimum equal to the hint, a layout does not give the badge less than the full
    // caption's width.
    return sizeHint();
}

void EngineStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // dot() returns only these four values, so color is always set before it is used below.
    const AppColor* color = nullptr;
    switch (dot(m_state)) {
    case Dot::green:
        color = &AppPalette::systemGreen();
        break;
    case Dot::red:
        color = &AppPalette::systemRed();
        break;
    case Dot::yellow:
        color = &AppPalette::systemYellow();
        break;
    case Dot::gray:
        color = &AppPalette::systemGray();
        break;
    }
    // The dot sits at the left edge, centred vertically, and the caption begins after the dot and
    // the spacing.
    const qreal midY = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(color->resolve(this));
    p.drawEllipse(QRectF(0, midY - dotSize / 2.0, dotSize, dotSize));

    p.setFont(UiFont::system(captionPixelSize));
    p.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
    const QRectF textRect(dotSize + spacing, 0, width() - dotSize - spacing, height());
    // The caption is elided at the right when the badge is narrower than its hint.
    const QString text =
        QFontMetricsF(p.font()).elidedText(caption(m_state), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}
