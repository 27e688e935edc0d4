/*
 * Names the strip's row a page tab list called "Chat tabs".
 */
#include "chat/tabs/ChatTabListAccessible.h"

ChatTabListAccessible::ChatTabListAccessible(QWidget* row)
    : QAccessibleWidget(row, QAccessible::PageTabList, QStringLiteral("Chat tabs"))
{}
