#pragma once

#include "theme/AppPalette.h"

class QWidget;

// Text colours that follow the appearance: a label drawn in a foreground level ("secondary text") or
// in a palette colour keeps the right variant when the application switches between light and dark.
namespace TextStyle {

void setForegroundLevel(QWidget* widget, AppPalette::ForegroundLevel level);
void setColor(QWidget* widget, const AppColor& color);

} // namespace TextStyle
