/*
 * A tool button that paints itself: a faint rounded fill when hovered or pressed, the symbol
 * centred at icon size, and the focus ring. setSymbol stores the symbol's name and repaints. Each
 * paint asks IconRegistry for a pixmap in controlColor, which is a fixed near-white in the video
 * tone and the palette foreground otherwise. event() tracks hovering from both enter/leave and
 * hover events.
 */
#include "preview/media/MediaPlayButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

MediaPlayButton::MediaPlayButton(MediaControlTone tone, QWidget* parent) : QToolButton(parent), m_tone(tone)
{
    setAutoRaise(true);
    // Without WA_Hover the HoverEnter and HoverLeave events would not be sent.
    setAttribute(Qt::WA_Hover);
}

void MediaPlayButton::setSymbol(const QString& symbol)
{
    // An unchanged symbol costs no repaint.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QColor MediaPlayButton::controlColor() const
{
    return m_tone == MediaControlTone::video ? QColor(255, 255, 255, 235)
                                             : AppPalette::foreground().resolve(this);
}

bool MediaPlayButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // Enter and HoverEnter can both come for one entry; only the first one changes state and
        // repaints.
        if (!m_hovered) {
            m_hovered = true;
            update();
        }
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (m_hovered) {
            m_hovered = false;
            update();
        }
        break;
    default:
        break;
    }
    // Every event still goes to QToolButton, so clicks and its own hover handling go on.
    return QToolButton::event(event);
}

void MediaPlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    if (pressed || m_hovered) {
        QColor fill = controlColor();
        // A press shows a stronger fill than a hover, both in the symbol's own colour.
        fill.setAlphaF(pressed ? 0.22 : 0.12);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        painter.fillPath(shape, fill);
    }
    const QSize side = iconSize();
    // Worked: a 30-pixel button with a 16-pixel icon places it at 7, 7.
    const QRect box(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side);
    // Coloured when painted, so a change of appearance reaches the symbol whatever order the
    // widgets hear of it in.
    painter.drawPixmap(box,
                       IconRegistry::pixmap(m_symbol, side.width(), controlColor(), devicePixelRatioF()));
    // The ring's radius of 7 matches the fill's corners.
    FocusRing::paintIfShown(painter, QRectF(rect()), 7, this);
}
