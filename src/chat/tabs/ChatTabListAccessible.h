#pragma once

#include <QAccessibleWidget>

// The row that holds the chat tabs (and the new-chat button after them), told to a screen reader as a
// page tab list, so the tabs inside read as the tabs of one strip and the shown one as its selection.
class ChatTabListAccessible final : public QAccessibleWidget
{
public:
    explicit ChatTabListAccessible(QWidget* row);
};
