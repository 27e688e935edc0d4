/*
 * Gives a widget a text colour that is resolved again after every appearance change, through a
 * PaletteChangeFollower owned by the widget that writes the colour into its WindowText and Text
 * roles.
 */
#include "theme/TextStyle.h"

#include "theme/PaletteChangeFollower.h"

#include <QWidget>

#include <functional>

namespace {

void followTextColor(QWidget* widget, std::function<QColor(const QWidget*)> color)
{
    auto* follower = new PaletteChangeFollower(widget, [widget, color = std::move(color)] {
        QPalette p = widget->palette();
        const QColor c = color(widget);
        // Only the Active and Inactive groups are set; the Disabled group keeps the palette's own
        // text colours.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::WindowText, c);
            p.setColor(group, QPalette::Text, c);
        }
        widget->setPalette(p);
    });
    // The follower reacts only to later changes, so the colour is applied once here at once.
    follower->applyNow();
}

} // namespace

namespace TextStyle {

void setForegroundLevel(QWidget* widget, AppPalette::ForegroundLevel level)
{
    followTextColor(widget, [level](const QWidget* w) { return AppPalette::foreground(level, w); });
}

void setColor(QWidget* widget, const AppColor& color)
{
    followTextColor(widget, [&color](const QWidget* w) { return color.resolve(w); });
}

} // namespace TextStyle
