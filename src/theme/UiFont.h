#pragma once

#include <QFont>

// Fonts as the views specify them: the system font at a size in logical pixels and a weight.
namespace UiFont {

QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospaced(qreal pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace UiFont
