#pragma once

#include <QAccessibleWidget>

class ChatTab;

// What a screen reader is told of a chat tab: a page tab, selectable, and selected while its chat is
// the one shown, rather than a push button that only its focusability tells apart. The factory it
// installs also makes the row of tabs a page tab list (ChatTabListAccessible).
class ChatTabAccessible final : public QAccessibleWidget
{
public:
    explicit ChatTabAccessible(ChatTab* tab);

    // Installs the factory of the tabs and their list, once per process.
    static void install();

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ChatTab* tab() const;
};
