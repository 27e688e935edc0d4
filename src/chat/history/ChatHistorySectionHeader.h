#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// How a section header of the recent-chats list is drawn ("TODAY", "PREVIOUS 7 DAYS"): its label in
// small upper-case letters, at a height that does not depend on the list's width. The list model
// measures it and the delegate paints it, so neither needs the other.
class ChatHistorySectionHeader final
{
public:
    static constexpr int sidePadding = 14;
    static constexpr int topPadding = 8;
    static constexpr int bottomPadding = 4;

    static QFont font();
    static int height();
    static void paint(QPainter& painter, const QRect& rect, const QString& label, const QWidget* widget);
};
