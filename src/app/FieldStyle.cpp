/*
 * Gives a field a style sheet coloured from AppPalette roles resolved against its parent's
 * palette, and keeps it current as that palette changes. FieldStyler is parented to the field, so
 * it goes when the field does. It watches the field and its parent and reapplies the sheet one
 * turn of the event loop after a palette change. Outlined fields get a border, a focus colour and
 * padding; the others draw their border in the fill colour.
 */
#include "app/FieldStyle.h"

#include "app/AppPalette.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

QString rgba(const QColor& c)
{
    // An opaque red, for one, gives "rgba(255,0,0,1)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

class FieldStyler final : public QObject
{
public:
    FieldStyler(QWidget* field, bool outlined) : QObject(field), m_field(field), m_outlined(outlined)
    {
        // A styled field hears of no appearance change itself: its surroundings do.
        field->installEventFilter(this);
        // Only the parent the field has now is watched; a later reparenting is not followed.
        if (QWidget* parent = field->parentWidget())
            parent->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Every widget hears of an appearance change in turn; read the colours once all of them have.
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
            !m_applying && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                apply();
            });
        }
        // Events are only observed, never consumed.
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        // The style sheet replaces the field's own palette, so the appearance is read from its
        // surroundings.
        const QPalette surroundings =
            m_field->parentWidget() ? m_field->parentWidget()->palette() : QApplication::palette();
        const QString type = QString::fromLatin1(m_field->metaObject()->className());
        const QString fill = rgba(AppPalette::input().resolve(surroundings));
        const QString text = rgba(AppPalette::foreground().resolve(surroundings));
        // Without an outline the 1px border stays but takes the fill colour, so both kinds of
        // field keep the same size.
        const QString border = m_outlined ? rgba(AppPalette::border().resolve(surroundings)) : fill;
        QColor focusColor = AppPalette::primary().resolve(surroundings);
        focusColor.setAlphaF(0.75f);
        const QString focus = m_outlined ? rgba(focusColor) : fill;
        const QString padding = m_outlined ? QStringLiteral(" padding: 0 9px;") : QString();
        // The class name is the selector, so a QLineEdit gets "QLineEdit { ... }" plus a matching
        // ":focus" rule.
        m_field->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4;"
                                              " border-radius: 6px;%5 }"
                                              "%1:focus { border-color: %6; }")
                                   .arg(type, fill, text, border, padding, focus));
        m_applying = false;
    }

    QWidget* m_field;
    bool m_outlined;
    bool m_applying = false;
    bool m_pending = false;
};

} // namespace

namespace FieldStyle {

void install(QWidget* field, bool outlined)
{
    // Owned by the field as its QObject parent; nothing else keeps a pointer to it.
    new FieldStyler(field, outlined);
}

} // namespace FieldStyle
