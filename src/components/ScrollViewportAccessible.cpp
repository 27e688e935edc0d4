/*
 * Gives each scroll area's viewport an accessible interface that reports it as neither focused nor
 * focusable, through a factory Qt consults for every plain QWidget.
 */
#include "components/ScrollViewportAccessible.h"

#include <QAbstractScrollArea>

namespace {

QAccessibleInterface* createFor(const QString& className, QObject* object)
{
    // Viewports are plain widgets: known by their place, the viewport of their parent.
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    // For any other widget it returns nullptr, so Qt falls back to its own interface.
    return area && area->viewport() == widget ? new ScrollViewportAccessible(widget) : nullptr;
}

} // namespace

ScrollViewportAccessible::ScrollViewportAccessible(QWidget* viewport)
    : QAccessibleWidget(viewport, QAccessible::Client)
{}

void ScrollViewportAccessible::install()
{
    // A static local is initialised once, so repeated install() calls add the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessible::State ScrollViewportAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focused = false;
    state.focusable = false;
    return state;
}
