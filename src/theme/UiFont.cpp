/*
 * Builds fonts from the application font or the system fixed-width font, with a whole pixel size
 * and the given weight.
 */
#include "theme/UiFont.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace UiFont {

QFont system(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // Rounded to the nearest pixel and at least 1: 12.5 gives 13, 0.3 gives 1.
    font.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

QFont monospaced(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

} // namespace UiFont
