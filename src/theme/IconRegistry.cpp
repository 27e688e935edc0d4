/*
 * Maps symbol names through a static table to SVG resources and turns each into a tinted pixmap:
 * the SVG is read, its colour and stroke width rewritten, rendered at device resolution,
 * recoloured by SourceIn compositing and kept in QPixmapCache under a key built from every input
 * that changes the pixels. paint() sizes the square from a font size, reads the density the
 * painter really draws at and centres the pixmap on whole logical pixels. An unknown name is
 * logged once and yields a null pixmap, which paint() skips.
 */
#include "theme/IconRegistry.h"

#include "platform/Log.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// Symbol name → file under :/icons. Lucide files keep their own names; "kavri-" files are ours.
const QHash<QString, QString>& table()
{
    // Built once, on the first call, as a function-local static; keys are the names callers pass,
    // values are file stems that resourcePath() wraps in the folder and ".svg" extension.
    static const QHash<QString, QString> names = {
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("corner-down-right")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("messages-square")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("kavri-circle-check-filled")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        // The other platform's command-key glyph means nothing on a Linux keyboard.
        {QStringLiteral("command"), QStringLiteral("keyboard")},
        {QStringLiteral("creditcard"), QStringLiteral("credit-card")},
        {QStringLiteral("curlybraces"), QStringLiteral("braces")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("doc.richtext"), QStringLiteral("kavri-file-richtext")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("exclamationmark"), QStringLiteral("kavri-exclamation")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("circle-alert")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("externaldrive"), QStringLiteral("hard-drive")},
        {QStringLiteral("film"), QStringLiteral("film")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-cog")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("key"), QStringLiteral("key-round")},
        {QStringLiteral("list.bullet"), QStringLiteral("list")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("nosign"), QStringLiteral("ban")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("circle-user-round")},
        {QStringLiteral("pause.fill"), QStringLiteral("kavri-pause-filled")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("play.fill"), QStringLiteral("kavri-play-filled")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("rectangle.leftthird.inset.filled"),
         QStringLiteral("kavri-sidebar-leftthird-filled")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("log-out")},
        {QStringLiteral("shippingbox"), QStringLiteral("package")},
        {QStringLiteral("sidebar.left"), QStringLiteral("panel-left")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders-horizontal")},
        {QStringLiteral("sparkle"), QStringLiteral("sparkle")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("square.on.square"), QStringLiteral("copy")},
        {QStringLiteral("stop.circle"), QStringLiteral("circle-stop")},
        {QStringLiteral("stop.fill"), QStringLiteral("kavri-stop-filled")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("waveform"), QStringLiteral("audio-waveform")},
        {QStringLiteral("waveform.circle"), QStringLiteral("kavri-circle-waveform")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("wrench")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("kavri-circle-x-filled")},
    };
    return names;
}

// Stroke width (in the 24-unit grid of the set) standing in for a font weight.
double strokeWidth(QFont::Weight weight)
{
    // The bands are checked from thin to heavy, so a weight takes the first band it does not
    // exceed: QFont::Normal (400) gives 1.75, QFont::Bold (700) passes DemiBold (600) and gets
    // 2.5.
    if (weight <= QFont::Light)
        return 1.5;
    if (weight <= QFont::Normal)
        return 1.75;
    if (weight <= QFont::Medium)
        return 2.0;
    if (weight <= QFont::DemiBold)
        return 2.25;
    return 2.5;
}

// An unreadable resource gives empty data, which leaves the renderer invalid so pixmap() returns a
// null pixmap instead of drawing.
QByteArray svgData(const QString& path, double stroke)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // The tint is applied after rendering, so any opaque colour will do for currentColor.
    data.replace("currentColor", "#000000");
    // Only attributes written exactly as stroke-width="2" are rewritten; with a Light weight they
    // become stroke-width="1.5", while a file that spells its width otherwise keeps it.
    data.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(stroke) + "\"");
    return data;
}

// The set lives for the whole process, so each unknown name is logged at most once however often
// it is painted.
void logUnknownOnce(const QString& symbolName)
{
    static QSet<QString> reported;
    if (reported.contains(symbolName))
        return;
    reported.insert(symbolName);
    kavriLog(QStringLiteral("No icon for the symbol name ") + symbolName);
}

} // namespace

namespace IconRegistry {

// QHash keys come out in no fixed order; sorting gives callers the same list every run.
QStringList symbolNames()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

// The empty string is the only "unknown" signal; pixmap() tests it with isEmpty() before touching
// the cache.
QString resourcePath(const QString& symbolName)
{
    const auto it = table().constFind(symbolName);
    if (it == table().constEnd())
        return {};
    return QStringLiteral(":/icons/") + *it + QStringLiteral(".svg");
}

// A 13-pixel font gives 13 × 1.25 = 16.25, rounded to 16; any size below 0.4 rounds to 0 and is
// held at 1.
int symbolBoxSize(qreal fontPixelSize)
{
    // A symbol set in a font is a little taller than the font's size; the set's glyphs leave a
    // margin of 2 units in 24, which this allowance takes up.
    return qMax(1, int(std::lround(fontPixelSize * 1.25)));
}

QPixmap pixmap(const QString& symbolName, int pixelSize, const QColor& color, qreal dpr, QFont::Weight weight)
{
    const QString path = resourcePath(symbolName);
    if (path.isEmpty()) {
        logUnknownOnce(symbolName);
        return {};
    }
    const double stroke = strokeWidth(weight);
    // Name, logical size, colour as 32-bit ARGB in hex (alpha included), density and stroke width
    // all differ between pixmaps that look different, so each combination gets its own cache
    // entry.
    const QString key = QStringLiteral("kavri-icon:%1:%2:%3:%4:%5")
                            .arg(symbolName)
                            .arg(pixelSize)
                            .arg(color.rgba64().toArgb32(), 0, 16)
                            .arg(dpr)
                            .arg(stroke);
    QPixmap cached;
    // The cache may have evicted an entry since it was stored; a miss just renders it again.
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(svgData(path, stroke));
    if (!renderer.isValid())
        return {};
    // The image is made in device pixels, rounded up: 16 at ratio 1.5 gives 24, 15 at 1.25 gives
    // 18.75 and so 19.
    const int device = qMax(1, int(std::ceil(pixelSize * dpr)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Rendering into the whole square scales the SVG's view box to fill it.
        renderer.render(&p, QRectF(0, 0, device, device));
        // Keep the shape's coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the shape's alpha times the fill colour's, so a half-transparent colour
        // gives a half-transparent icon.
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // With the ratio set, a 24-pixel image at 1.5 reports a logical size of 16 and draws at the
    // size the caller asked for.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

qreal paintedDensity(const QPainter& painter)
{
    // The length of the transformed x axis is the scale whatever the rotation; the larger of it
    // and the device's own ratio is used, and a painter without a device counts as 1.0.
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
    return std::max(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, scale);
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbolName, qreal fontPixelSize,
           QFont::Weight weight, const QColor& color)
{
    const int box = symbolBoxSize(fontPixelSize);
    // The pixmap is rendered at the painter's real density, while the drawn rectangle below stays
    // box × box logical pixels.
    const QPixmap pm = pixmap(symbolName, box, color, paintedDensity(painter), weight);
    if (pm.isNull())
        return;
    // Rounding puts the pixmap on whole logical pixels: a centre at x 20.5 with a 16-pixel box
    // gives 12.5, drawn at 13.
    const QPointF topLeft(rect.center().x() - box / 2.0, rect.center().y() - box / 2.0);
    painter.drawPixmap(QRectF(std::round(topLeft.x()), std::round(topLeft.y()), box, box), pm,
                       QRectF(pm.rect()));
}

} // namespace IconRegistry
