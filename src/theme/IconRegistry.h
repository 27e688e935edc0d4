#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Turns the views' symbol names ("xmark", "chevron.right", "rectangle.leftthird.inset.filled") into
// pixmaps of our icon set, tinted at paint time so icons follow the appearance. One table maps every
// symbol name the views use to an SVG under :/icons; shapes the set lacks are our own SVGs there.
namespace IconRegistry {

// Every symbol name the table knows, sorted.
QStringList symbolNames();
// The resource path of a symbol's SVG, or an empty string for a name the table does not know.
QString resourcePath(const QString& symbolName);

// The side of the square a symbol occupies when set in a font of `fontPixelSize` pixels.
int symbolBoxSize(qreal fontPixelSize);

// The symbol, `pixelSize` logical pixels square, in `color` (alpha included), for the device pixel
// ratio `dpr`; the weight thickens or thins its strokes like a font weight. A null pixmap for an
// unknown name.
QPixmap pixmap(const QString& symbolName, int pixelSize, const QColor& color, qreal dpr = 1.0,
               QFont::Weight weight = QFont::Medium);

// The density `painter` really draws at: a widget rendered into a 2x image reports the screen's ratio
// as its device's, but paints through a scaling transform.
qreal paintedDensity(const QPainter& painter);

// Paints the symbol as set in a font of `fontPixelSize` pixels and `weight`, centred in `rect`.
void paint(QPainter& painter, const QRectF& rect, const QString& symbolName, qreal fontPixelSize,
           QFont::Weight weight, const QColor& color);

} // namespace IconRegistry
