/*
 * Builds every palette colour from OKLCH or fixed RGB values into lazily created AppColor pairs,
 * and picks the light or dark member of a pair from the lightness of a palette's window colour.
 * Role lookups map the enum onto the accessor functions, foreground levels add alpha on top of the
 * chosen variant, and applicationPalette fills a QPalette from the same pairs. Because
 * isDarkPalette reads the window colour, the palette produced here is what later calls to resolve
 * and pickVariant decide from.
 */
#include "theme/AppPalette.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

QColor oklchColor(double lightness, double chroma, double hueDegrees, double alpha)
{
    // Hue becomes the a/b axes of the Oklab plane with chroma as the radius, so chroma 0 gives a =
    // b = 0 and a neutral grey whatever the hue.
    const double hr = hueDegrees * M_PI / 180.0;
    const double a = chroma * std::cos(hr);
    const double b = chroma * std::sin(hr);

    // These sums go from Oklab to the cube roots of the LMS cone responses; cubing gives the
    // responses, and the matrix below turns those into linear sRGB.
    const double lp = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double mp = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double sp = lightness - 0.0894841775 * a - 1.291485548 * b;
    const double l = lp * lp * lp;
    const double m = mp * mp * mp;
    const double s = sp * sp * sp;

    const double linear[3] = {
        4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
    };
    double srgb[3];
    for (int i = 0; i < 3; ++i) {
        double x = linear[i] <= 0 ? 0.0 : linear[i];
        x = std::min(x, 1.0);
        // Standard sRGB encoding: a linear segment below 0.0031308, otherwise the 1/2.4 power
        // curve. Example: lightness 0.145 with no chroma gives 0.145³ ≈ 0.00305 on every channel,
        // inside the linear segment, so 12.92 × 0.00305 ≈ 0.039, about 10 out of 255.
        srgb[i] = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
    }
    return QColor::fromRgbF(float(srgb[0]), float(srgb[1]), float(srgb[2]), float(alpha));
}

QColor AppColor::resolve(const QWidget* widget) const
{
    // A null widget resolves against a default-constructed QPalette instead of being dereferenced.
    return resolve(widget ? widget->palette() : QPalette());
}

QColor AppColor::resolve(const QPalette& palette) const
{
    // The variant is decided by isDarkPalette on this palette, not by any stored appearance; the
    // reference pickVariant returns is copied into the returned QColor.
    return AppPalette::pickVariant(palette, m_dark, m_light);
}

QColor AppColor::resolve(const QWidget* widget, double opacity) const
{
    QColor c = resolve(widget);
    // Multiplies rather than replaces alpha: an opaque colour at opacity 0.5 gets alpha 0.5, one
    // already at 0.5 gets 0.25.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

namespace AppPalette {

namespace {

struct Oklch
{
    double l, c, h;
};

// Both variants are built at full alpha; the light one is passed first, matching AppColor's
// constructor order.
AppColor make(Oklch light, Oklch dark)
{
    return AppColor(oklchColor(light.l, light.c, light.h), oklchColor(dark.l, dark.c, dark.h));
}

AppColor rgb(QColor light, QColor dark)
{
    return AppColor(light, dark);
}

} // namespace

// Each colour is a function-local static: built once, on first use, thread-safely.
const AppColor& background()
{
    // Example: the light value {1, 0, 0} converts to white, and the dark value {0.145, 0, 0} to a
    // near-black grey of about (10, 10, 10), far below the 0.5 lightness threshold isDarkPalette
    // uses.
    static const AppColor c = make({1, 0, 0}, {0.145, 0, 0});
    return c;
}
const AppColor& foreground()
{
    static const AppColor c = make({0.145, 0, 0}, {0.985, 0, 0});
    return c;
}
const AppColor& card()
{
    static const AppColor c = make({1, 0, 0}, {0.205, 0, 0});
    return c;
}
const AppColor& popover()
{
    static const AppColor c = make({1, 0, 0}, {0.269, 0, 0});
    return c;
}
const AppColor& primary()
{
    static const AppColor c = make({0.205, 0, 0}, {0.922, 0, 0});
    return c;
}
const AppColor& primaryForeground()
{
    static const AppColor c = make({0.985, 0, 0}, {0.205, 0, 0});
    return c;
}
const AppColor& muted()
{
    static const AppColor c = make({0.97, 0, 0}, {0.269, 0, 0});
    return c;
}
const AppColor& mutedForeground()
{
    static const AppColor c = make({0.556, 0, 0}, {0.708, 0, 0});
    return c;
}
const AppColor& accent()
{
    static const AppColor c = make({0.97, 0, 0}, {0.371, 0, 0});
    return c;
}
const AppColor& border()
{
    static const AppColor c = make({0.922, 0, 0}, {0.275, 0, 0});
    return c;
}
const AppColor& splitDivider()
{
    static const AppColor c = make({0.8, 0, 0}, {0.52, 0, 0});
    return c;
}
const AppColor& input()
{
    static const AppColor c = make({0.922, 0, 0}, {0.325, 0, 0});
    return c;
}
const AppColor& destructive()
{
    static const AppColor c = make({0.577, 0.245, 27.325}, {0.704, 0.191, 22.216});
    return c;
}
const AppColor& sidebar()
{
    static const AppColor c = make({0.985, 0, 0}, {0.205, 0, 0});
    return c;
}
const AppColor& sidebarForeground()
{
    static const AppColor c = make({0.145, 0, 0}, {0.985, 0, 0});
    return c;
}
const AppColor& syntaxAccent()
{
    static const AppColor c = make({0.205, 0, 0}, {0.488, 0.243, 264.376});
    return c;
}
const AppColor& selection()
{
    static const AppColor c = make({0.97, 0, 0}, {0.269, 0, 0});
    return c;
}
const AppColor& sidebarBorder()
{
    static const AppColor c = make({0.922, 0, 0}, {0.275, 0, 0});
    return c;
}

// The desktop-standard system colours, light and dark variants.
const AppColor& systemGreen()
{
    static const AppColor c = rgb(QColor(52, 199, 89), QColor(48, 209, 88));
    return c;
}
const AppColor& systemRed()
{
    static const AppColor c = rgb(QColor(255, 59, 48), QColor(255, 69, 58));
    return c;
}
const AppColor& systemRedText()
{
    // Calling systemRed() here builds that static first if needed, so the dark variant is exactly
    // the system red's dark colour.
    static const AppColor c = rgb(QColor(0xC4, 0x17, 0x0C), systemRed().dark());
    return c;
}
const AppColor& systemGreenText()
{
    static const AppColor c = rgb(QColor(0x1E, 0x73, 0x33), systemGreen().dark());
    return c;
}
const AppColor& stateText()
{
    static const AppColor c = make({0.45, 0, 0}, {0.82, 0, 0});
    return c;
}
const AppColor& link()
{
    // Blues that read as links and keep well over 4.5:1 against the background of each appearance.
    static const AppColor c = make({0.488, 0.243, 264.376}, {0.707, 0.165, 254.624});
    return c;
}

const AppColor& systemYellow()
{
    static const AppColor c = rgb(QColor(255, 204, 0), QColor(255, 214, 10));
    return c;
}
const AppColor& systemGray()
{
    static const AppColor c = rgb(QColor(142, 142, 147), QColor(142, 142, 147));
    return c;
}
const AppColor& systemOrange()
{
    static const AppColor c = rgb(QColor(255, 149, 0), QColor(255, 159, 10));
    return c;
}

QList<Role> allRoles()
{
    QList<Role> roles;
    // Relies on Role being contiguous from background to sidebarBorder; a role placed after
    // sidebarBorder would be skipped unless this bound changes.
    for (int i = int(Role::background); i <= int(Role::sidebarBorder); ++i)
        roles.append(Role(i));
    return roles;
}

QString roleName(Role role)
{
    switch (role) {
    case Role::background:
        return QStringLiteral("background");
    case Role::foreground:
        return QStringLiteral("foreground");
    case Role::card:
        return QStringLiteral("card");
    case Role::popover:
        return QStringLiteral("popover");
    case Role::primary:
        return QStringLiteral("primary");
    case Role::primaryForeground:
        return QStringLiteral("primaryForeground");
    case Role::muted:
        return QStringLiteral("muted");
    case Role::mutedForeground:
        return QStringLiteral("mutedForeground");
    case Role::accent:
        return QStringLiteral("accent");
    case Role::border:
        return QStringLiteral("border");
    case Role::splitDivider:
        return QStringLiteral("splitDivider");
    case Role::input:
        return QStringLiteral("input");
    case Role::destructive:
        return QStringLiteral("destructive");
    case Role::sidebar:
        return QStringLiteral("sidebar");
    case Role::sidebarForeground:
        return QStringLiteral("sidebarForeground");
    case Role::syntaxAccent:
        return QStringLiteral("syntaxAccent");
    case Role::selection:
        return QStringLiteral("selection");
    case Role::sidebarBorder:
        return QStringLiteral("sidebarBorder");
    }
    // Reached only for a value outside the enumerators, which yields an empty name.
    return {};
}

const AppColor& color(Role role)
{
    switch (role) {
    case Role::background:
        return background();
    case Role::foreground:
        return foreground();
    case Role::card:
        return card();
    case Role::popover:
        return popover();
    case Role::primary:
        return primary();
    case Role::primaryForeground:
        return primaryForeground();
    case Role::muted:
        return muted();
    case Role::mutedForeground:
        return mutedForeground();
    case Role::accent:
        return accent();
    case Role::border:
        return border();
    case Role::splitDivider:
        return splitDivider();
    case Role::input:
        return input();
    case Role::destructive:
        return destructive();
    case Role::sidebar:
        return sidebar();
    case Role::sidebarForeground:
        return sidebarForeground();
    case Role::syntaxAccent:
        return syntaxAccent();
    case Role::selection:
        return selection();
    case Role::sidebarBorder:
        return sidebarBorder();
    }
    // An out-of-range role falls back to the background colour.
    return background();
}

bool isDarkPalette(const QPalette& palette)
{
    // Only the Active group's Window colour is consulted; with applicationPalette that is
    // background(), so near-black (lightness about 0.04) reads as dark and white (1.0) as light. A
    // window colour at exactly 0.5 counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

const QColor& pickVariant(const QPalette& appearance, const QColor& dark, const QColor& light)
{
    // The result refers to one of the two arguments and stays valid only as long as that argument
    // does.
    return isDarkPalette(appearance) ? dark : light;
}

QColor foreground(ForegroundLevel level, const QPalette& palette)
{
    const bool dark = isDarkPalette(palette);
    // A copy of the variant, so changing its alpha leaves the shared static untouched.
    QColor c = foreground().variant(dark);
    switch (level) {
    case ForegroundLevel::primary:
        break;
    case ForegroundLevel::secondary:
        c.setAlphaF(dark ? 0.55f : 0.5f);
        break;
    case ForegroundLevel::tertiary:
        c.setAlphaF(dark ? 0.25f : 0.26f);
        break;
    }
    return c;
}

QColor foreground(ForegroundLevel level, const QWidget* widget)
{
    return foreground(level, widget ? widget->palette() : QPalette());
}

QPalette applicationPalette(bool isDark)
{
    // Picks the variant once for the requested appearance, independent of any widget's palette.
    auto v = [isDark](const AppColor& c) { return c.variant(isDark); };
    QPalette p;
    const QColor window = v(background());
    const QColor text = v(foreground());
    const QColor mutedText = v(mutedForeground());

    // Every group gets the same colours first; the loop after this one then overrides the disabled
    // text roles.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, window);
        p.setColor(group, QPalette::AlternateBase, v(muted()));
        p.setColor(group, QPalette::ToolTipBase, v(popover()));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, mutedText);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, v(card()));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, v(primaryForeground()));
        // Light is the card colour made 20% lighter; the light card is already white, so it stays
        // white there.
        p.setColor(group, QPalette::Light, v(card()).lighter(120));
        p.setColor(group, QPalette::Midlight, v(muted()));
        p.setColor(group, QPalette::Mid, v(border()));
        p.setColor(group, QPalette::Dark, v(splitDivider()));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, isDark ? 160 : 90));
        p.setColor(group, QPalette::Highlight, v(primary()));
        p.setColor(group, QPalette::HighlightedText, v(primaryForeground()));
        p.setColor(group, QPalette::Link, v(link()));
        p.setColor(group, QPalette::LinkVisited, v(link()));
    }
    // Runs after the loop so these Disabled roles end as the muted foreground while Active and
    // Inactive keep the full text colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, mutedText);
    return p;
}

} // namespace AppPalette
