#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// The keyboard focus ring every control draws while it holds the focus: a two-pixel outline in the
// palette's accent blue (the link colour, which keeps at least 3:1 against every surface of both
// appearances; the palette's grey `accent` is a hover fill and would not show).
//
// As on the Linux desktops, the ring follows the keyboard: the first Tab or arrow press in the
// application shows it, a mouse press hides it again, so a click on a list does not leave a ring
// behind. Text fields (`Kind::textField`) show it whenever they hold the focus, clicked or not.
namespace FocusRing {

constexpr qreal lineWidth = 2;

enum class Kind
{
    control,
    textField
};

QColor color(const QWidget* widget);

// Whether `widget` draws its ring now: it has the focus and the ring is shown for its kind.
bool isShown(const QWidget* widget, Kind kind = Kind::control);
// Whether the keyboard was used last (and not the mouse); the gallery and tests set it.
bool isKeyboardMode();
void setKeyboardMode(bool keyboard);

// Strokes the ring just inside `rect`, rounded with `radius` (the outline's outer edge).
void paint(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget);
// The same, only when isShown(widget, kind).
void paintIfShown(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* widget,
                  Kind kind = Kind::control);

} // namespace FocusRing
