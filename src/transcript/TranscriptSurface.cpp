/*
 * Paints the rounded, optionally outlined boxes that transcript rows sit in, keeping every painter
 * change between save and restore.
 */
#include "transcript/TranscriptSurface.h"

#include <QPainter>
#include <QPainterPath>

namespace TranscriptSurface {

void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in, so the stroke lies on whole pixels.
    const QRectF r = stroke.isValid() ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    shape.addRoundedRect(r, radius, radius);
    // fillPath takes the fill colour as its brush, so the painter's pen and brush do not matter
    // until the outline is drawn.
    painter.fillPath(shape, fill);
    if (stroke.isValid()) {
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}

} // namespace TranscriptSurface
