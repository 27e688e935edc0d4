/*
 * Registers a QAccessible factory that gives ChatTab widgets a page-tab interface and gives the
 * strip's content row a page-tab-list interface. The tab interface reports itself selectable, and
 * selected while the tab is active. Its actions start with press, which clicks the tab.
 */
#include "chat/tabs/ChatTabAccessible.h"

#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabListAccessible.h"
#include "chat/tabs/ChatTabStrip.h"

namespace {

// Returning null leaves the object to whatever other factory or default Qt uses.
QAccessibleInterface* createFor(const QString& className, QObject* object)
{
    if (className == QLatin1String(ChatTab::staticMetaObject.className())) {
        auto* tab = qobject_cast<ChatTab*>(object);
        return tab ? new ChatTabAccessible(tab) : nullptr;
    }
    // The strip's row is a plain widget: known by its place, the widget of a tab strip.
    if (className != QLatin1String("QWidget") || !object->isWidgetType())
        return nullptr;
    auto* row = static_cast<QWidget*>(object);
    QWidget* viewport = row->parentWidget();
    auto* strip = viewport ? qobject_cast<ChatTabStrip*>(viewport->parentWidget()) : nullptr;
    return strip && strip->widget() == row ? new ChatTabListAccessible(row) : nullptr;
}

} // namespace

ChatTabAccessible::ChatTabAccessible(ChatTab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

void ChatTabAccessible::install()
{
    // A function-local static runs the lambda once, so repeated calls from every new tab install
    // nothing further.
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    Q_UNUSED(installed);
}

ChatTab* ChatTabAccessible::tab() const
{
    return static_cast<ChatTab*>(widget());
}

QAccessible::State ChatTabAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = tab()->isActive();
    return state;
}

QStringList ChatTabAccessible::actionNames() const
{
    // Pressing a tab shows its chat, as a click does.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void ChatTabAccessible::doAction(const QString& actionName)
{
    // click emits clicked, so the press action selects the chat just as a mouse click does.
    if (actionName == pressAction())
        tab()->click();
    else
        QAccessibleWidget::doAction(actionName);
}
