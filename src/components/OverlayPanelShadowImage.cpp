#include "components/OverlayPanelShadowImage.h"

#include "components/OverlayPanel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The radius of each of the three box blurs that approximate a Gaussian whose standard deviation
// is half the shadow radius.
int boxRadius(qreal dpr)
{
    const double sigma = OverlayPanel::shadowRadius / 2.0 * dpr;
    return qMax(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)));
}

// One box-blur pass over the alpha channel, along rows (horizontal) or columns. The pixels are reached
// through one pointer taken up front: asking the image for a scan line per pixel costs a detach check
// each time.
void boxBlurAlpha(QImage& image, int radius, bool horizontal)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto pixel = [&](int i, int line) -> QRgb& {
        const int x = horizontal ? i : line;
        const int y = horizontal ? line : i;
        return reinterpret_cast<QRgb*>(bits + y * stride)[x];
    };
    std::vector<int> src(length);
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i)
            src[i] = qAlpha(pixel(i, line));
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? src[i] : 0;
        for (int i = 0; i < length; ++i) {
            pixel(i, line) = qRgba(0, 0, 0, sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? src[in] : 0) - (out >= 0 ? src[out] : 0);
        }
    }
}

// How many logical pixels the shadow area may be shrunk by along one side so that the shrinking is
// a whole number of device pixels and the card keeps `keep` logical pixels; 0 when it cannot.
int shrinkable(int length, int margins, int keep, qreal dpr)
{
    for (int cut = length - margins - keep; cut > 0; --cut) {
        const qreal device = cut * dpr;
        if (std::abs(device - std::round(device)) < 1e-6)
            return cut;
    }
    return 0;
}

} // namespace

namespace OverlayPanelShadowImage {

QImage renderDirect(QSize size, qreal dpr)
{
    const QMargins m = OverlayPanel::shadowMargins();
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(QPointF(0, 0), QSizeF(size))
                                .adjusted(m.left(), m.top(), -m.right(), -m.bottom())
                                .translated(0, OverlayPanel::shadowOffsetY);
        QPainterPath path;
        path.addRoundedRect(card, OverlayPanel::cornerRadius, OverlayPanel::cornerRadius);
        p.fillPath(path, QColor(0, 0, 0, int(std::lround(255 * OverlayPanel::shadowOpacity))));
    }
    const int box = boxRadius(dpr);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(image, box, true);
        boxBlurAlpha(image, box, false);
    }
    return image;
}

Tiles tiles(QSize size, qreal dpr)
{
    const QMargins m = OverlayPanel::shadowMargins();
    // A pixel's blurred value depends on the card within three box radii of it; the card's straight
    // edges start a corner radius (and a pixel of antialiasing) in. A card this wide and high has a
    // middle row and column that no corner reaches.
    const int reach = int(std::ceil(3.0 * boxRadius(dpr) / dpr));
    const int keep = 2 * (int(std::ceil(OverlayPanel::cornerRadius)) + 1 + reach) + 2;
    const int cutX = shrinkable(size.width(), m.left() + m.right(), keep, dpr);
    const int cutY = shrinkable(size.height(), m.top() + m.bottom(), keep, dpr);
    if (cutX <= 0 && cutY <= 0)
        return Tiles{renderDirect(size, dpr), -1, -1};
    Tiles tiles{renderDirect(size - QSize(cutX, cutY), dpr), -1, -1};
    tiles.middleX = tiles.image.width() / 2;
    tiles.middleY = tiles.image.height() / 2;
    return tiles;
}

void paint(QPainter& painter, QSize size, const Tiles& tiles)
{
    if (tiles.middleX < 0) {
        painter.drawImage(QPoint(0, 0), tiles.image);
        return;
    }
    const qreal dpr = tiles.image.devicePixelRatio();
    const QSize full = size * dpr;
    const int sw = tiles.image.width();
    const int sh = tiles.image.height();
    // Device-pixel spans: before the middle, the middle (stretched), after it.
    const int xs[4] = {0, tiles.middleX, tiles.middleX + 1, sw};
    const int ys[4] = {0, tiles.middleY, tiles.middleY + 1, sh};
    const int xt[4] = {0, tiles.middleX, full.width() - (sw - tiles.middleX - 1), full.width()};
    const int yt[4] = {0, tiles.middleY, full.height() - (sh - tiles.middleY - 1), full.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect source(QPoint(xs[column], ys[row]), QPoint(xs[column + 1] - 1, ys[row + 1] - 1));
            const QRectF target(QPointF(xt[column] / dpr, yt[row] / dpr),
                                QPointF(xt[column + 1] / dpr, yt[row + 1] / dpr));
            if (source.isEmpty() || target.isEmpty())
                continue;
            painter.drawImage(target, tiles.image, source);
        }
    }
}

QImage render(QSize size, qreal dpr)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    paint(painter, size, tiles(size, dpr));
    return image;
}

} // namespace OverlayPanelShadowImage
