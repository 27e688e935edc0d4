#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

class QWidget;

// Converts an OKLCH colour (lightness 0..1, chroma, hue in degrees) to a fixed sRGB colour; channels
// that fall outside sRGB are clamped to [0, 1] before the transfer function.
QColor oklchColor(double lightness, double chroma, double hueDegrees, double alpha = 1.0);

// One palette colour with its light and dark variant, both fixed sRGB colours. The variant is chosen
// by the appearance in effect where the colour is drawn, which for a widget is its palette.
class AppColor
{
public:
    AppColor(const QColor& light, const QColor& dark) : m_light(light), m_dark(dark) {}

    const QColor& light() const { return m_light; }
    const QColor& dark() const { return m_dark; }
    const QColor& variant(bool isDark) const { return isDark ? m_dark : m_light; }
    // The variant for the palette the widget draws with.
    QColor resolve(const QWidget* widget) const;
    QColor resolve(const QPalette& palette) const;
    // The resolved variant with its alpha multiplied by `opacity`.
    QColor resolve(const QWidget* widget, double opacity) const;

private:
    QColor m_light;
    QColor m_dark;
};

// The application's eighteen named colours, each built once from its OKLCH values on first use, plus
// the few standard system colours (green, red, yellow, gray, orange) and the foreground levels that
// views call "secondary" or "tertiary" text. Nothing here reads global state: the
// appearance comes from the palette of whatever is being painted.
namespace AppPalette {

enum class Role
{
    background,
    foreground,
    card,
    popover,
    primary,
    primaryForeground,
    muted,
    mutedForeground,
    accent,
    border,
    splitDivider,
    input,
    destructive,
    sidebar,
    sidebarForeground,
    syntaxAccent,
    selection,
    sidebarBorder,
};

// All roles in table order, and each role's name as views and tools refer to it ("background").
QList<Role> allRoles();
QString roleName(Role role);
const AppColor& color(Role role);

const AppColor& background();
const AppColor& foreground();
const AppColor& card();
const AppColor& popover();
const AppColor& primary();
const AppColor& primaryForeground();
const AppColor& muted();
const AppColor& mutedForeground();
const AppColor& accent();
const AppColor& border();
const AppColor& splitDivider();
const AppColor& input();
const AppColor& destructive();
const AppColor& sidebar();
const AppColor& sidebarForeground();
const AppColor& syntaxAccent();
const AppColor& selection();
const AppColor& sidebarBorder();

// The standard system colours that views use outside the palette (status dots,
// tool states).
const AppColor& systemGreen();
const AppColor& systemRed();
const AppColor& systemYellow();
const AppColor& systemGray();
const AppColor& systemOrange();
// Red for words ("Cancelled", an error's text): the system red reads 3.5:1 on white, so light takes a
// darker red of the same hue that reads over 4.5:1 on every light surface it sits on; dark keeps the
// system red. Dots, fills and symbols keep the system red itself.
const AppColor& systemRedText();
// Green for words ("Completed"): the system green reads 2:1 on its own pale capsule, so light takes a
// darker green of the same hue (over 5:1 there); dark keeps the system green. Fills keep the system
// green itself.
const AppColor& systemGreenText();
// Grey for the short words that tell a state or name an action beside quieter text ("Needs key",
// "BYOK", "Deny"): over 4.5:1 on the popover, the card and the accent fill under a hovered or pressed
// row, in both appearances. Descriptions and timestamps keep the secondary and tertiary levels.
const AppColor& stateText();
// Links (the palette's Link role): a blue with at least 4.5:1 against the background in both
// appearances.
const AppColor& link();

// Levels of the foreground style: primary is the foreground itself; secondary and tertiary are the
// foreground at the reduced opacities of the desktop's secondary and tertiary label colours.
enum class ForegroundLevel
{
    primary,
    secondary,
    tertiary
};
QColor foreground(ForegroundLevel level, const QWidget* widget);
QColor foreground(ForegroundLevel level, const QPalette& palette);

// Whether a palette is a dark appearance: ours always has the palette background as its window
// colour, so a dark window colour means the dark variant.
bool isDarkPalette(const QPalette& palette);

// Picks the variant for the appearance being drawn: the dark one for a dark palette, else the light one.
const QColor& pickVariant(const QPalette& appearance, const QColor& dark, const QColor& light);

// The whole application palette (QPalette roles filled from the colours above) for one appearance.
QPalette applicationPalette(bool isDark);

} // namespace AppPalette
