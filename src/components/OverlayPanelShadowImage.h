#pragma once

#include <QImage>
#include <QSize>

// The soft shadow of an overlay panel's card as an image of the shadow's whole area (the card plus
// OverlayPanel::shadowMargins() on each side), at a device pixel ratio.
//
// Blurring the whole area costs tens of milliseconds for a panel of a few hundred points, paid on
// the panel's first paint. Away from the rounded corners the blurred card is the same along each
// edge, so tiles() blurs a card only as large as its corners need and paint() stretches its uniform
// middle row and column to the full size: the same pixels, for the cost of a small blur and without
// an image of the whole area (itself a few milliseconds to allocate and fill).
class QPainter;

namespace OverlayPanelShadowImage {

// A shadow ready to paint at one size: the blurred small card, and the device-pixel column and row
// of it that stand for the middle of the full one (-1 when the image is already full size).
struct Tiles
{
    QImage image;
    int middleX = -1;
    int middleY = -1;
};

Tiles tiles(QSize size, qreal devicePixelRatio);
// Paints the shadow of the area `size` at (0, 0) from its tiles, stretching the middle column and row.
void paint(QPainter& painter, QSize size, const Tiles& tiles);
// The shadow of a card whose shadow area is `size` (logical pixels), painted from its tiles into an
// image of the whole area.
QImage render(QSize size, qreal devicePixelRatio);
// The same, blurred over the whole area: used where the card is too small to gain from stretching.
QImage renderDirect(QSize size, qreal devicePixelRatio);

} // namespace OverlayPanelShadowImage
