#include "theme/FieldStyle.h"

#include "theme/AppPalette.h"
#include "theme/PaletteChangeFollower.h"

#include <QApplication>
#include <QWidget>

namespace {

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The style sheet replaces the field's own palette, so the appearance is read from its surroundings.
void applyFieldStyle(QWidget* field, bool outlined)
{
    const QPalette surroundings =
        field->parentWidget() ? field->parentWidget()->palette() : QApplication::palette();
    const QString type = QString::fromLatin1(field->metaObject()->className());
    const QString fill = rgba(AppPalette::input().resolve(surroundings));
    const QString text = rgba(AppPalette::foreground().resolve(surroundings));
    const QString border = outlined ? rgba(AppPalette::border().resolve(surroundings)) : fill;
    // Focused, the outline becomes the focus ring: two pixels of the ring colour, the padding one pixel
    // less so the text stays put.
    const QString focus = outlined ? rgba(AppPalette::link().resolve(surroundings)) : fill;
    const QString padding = outlined ? QStringLiteral(" padding: 0 9px;") : QString();
    const QString focusPadding = outlined ? QStringLiteral(" padding: 0 8px;") : QString();
    field->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4;"
                                        " border-radius: 6px;%5 }"
                                        "%1:focus { border: 2px solid %6;%7 }")
                             .arg(type, fill, text, border, padding, focus, focusPadding));
}

} // namespace

namespace FieldStyle {

void install(QWidget* field, bool outlined)
{
    // A styled field hears of no appearance change itself: its surroundings do.
    auto* follower =
        new PaletteChangeFollower(field, [field, outlined] { applyFieldStyle(field, outlined); });
    follower->watch(field->parentWidget());
    follower->applyNow();
}

} // namespace FieldStyle
