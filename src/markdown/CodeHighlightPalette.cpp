/*
 * Maps each highlighter role to a colour resolved against a Qt palette, one mapping for reply code
 * blocks and one for the editor; both give strings green and numbers and attributes orange.
 */
#include "markdown/CodeHighlightPalette.h"

#include "theme/AppPalette.h"

namespace CodeHighlightPalette {

const AppColor& systemAccent()
{
    // Built once on first call; the fixed blue pair is resolved per palette like the named system
    // colours.
    static const AppColor color(QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff));
    return color;
}

QColor chatColor(CodeHighlighter::Role role, const QPalette& palette)
{
    using CodeHighlighter::Role;
    switch (role) {
    case Role::plain:
        return AppPalette::foreground(AppPalette::ForegroundLevel::primary, palette);
    case Role::comment:
        return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, palette);
    case Role::string:
        return AppPalette::systemGreen().resolve(palette);
    case Role::number:
    case Role::attribute:
        return AppPalette::systemOrange().resolve(palette);
    case Role::keyword:
        return systemAccent().resolve(palette);
    }
    // Reached only for a value outside the enumerators, giving an invalid default QColor.
    return {};
}

// Differs from chatColor only for plain, comment and keyword.
QColor editorColor(CodeHighlighter::Role role, const QPalette& palette)
{
    using CodeHighlighter::Role;
    switch (role) {
    case Role::plain:
        return AppPalette::foreground().resolve(palette);
    case Role::comment:
        return AppPalette::mutedForeground().resolve(palette);
    case Role::string:
        return AppPalette::systemGreen().resolve(palette);
    case Role::number:
    case Role::attribute:
        return AppPalette::systemOrange().resolve(palette);
    case Role::keyword:
        return AppPalette::syntaxAccent().resolve(palette);
    }
    return {};
}

} // namespace CodeHighlightPalette
