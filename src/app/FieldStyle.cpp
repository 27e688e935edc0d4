#include "app/FieldStyle.h"

#include "app/AppPalette.h"

#include <QEvent>
#include <QWidget>

namespace {

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

class FieldStyler final : public QObject
{
public:
    FieldStyler(QWidget* field, bool outlined) : QObject(field), m_field(field), m_outlined(outlined)
    {
        field->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && !m_applying)
            apply();
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        const QString type = QString::fromLatin1(m_field->metaObject()->className());
        const QString fill = rgba(AppPalette::input().resolve(m_field));
        const QString border = m_outlined ? rgba(AppPalette::border().resolve(m_field)) : fill;
        const QString focus = m_outlined ? rgba(AppPalette::primary().resolve(m_field, 0.75)) : fill;
        m_field->setStyleSheet(QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 6px;"
                                              " padding: 0 9px; }"
                                              "%1:focus { border-color: %4; }")
                                   .arg(type, fill, border, focus));
        m_applying = false;
    }

    QWidget* m_field;
    bool m_outlined;
    bool m_applying = false;
};

} // namespace

namespace FieldStyle {

void install(QWidget* field, bool outlined)
{
    new FieldStyler(field, outlined);
}

} // namespace FieldStyle
