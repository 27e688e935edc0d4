#pragma once

#include "engine/ChatHistoryEntry.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QPainter;
class QWidget;

// How one saved chat of the recent-chats list is drawn: the title on one line cut at its end, how long
// ago the chat was written (never cut), and up to two lines of the last reply. The list paints rows
// only while they are on screen, so the heights are worked out without laying the preview out: a
// preview whose one line fits takes one line, any other takes two (the second cut at its end).
class ChatHistoryRow final
{
public:
    static constexpr int sidePadding = 14;
    static constexpr int verticalPadding = 8;
    static constexpr int lineSpacing = 3;
    static constexpr int dateGap = 12;
    static constexpr qreal hoverOpacity = 0.6;

    static QFont titleFont();
    static QFont dateFont();
    static QFont previewFont();

    // The preview as shown: line breaks and runs of spaces folded into single spaces.
    static QString previewText(const ChatHistoryEntry& entry);
    static bool showsPreview(const ChatHistoryEntry& entry) { return !previewText(entry).isEmpty(); }
    // The preview lines as painted in `width` (the row's inner width).
    static QStringList previewLines(const ChatHistoryEntry& entry, int width);
    // The row's height for the list's width.
    static int heightForWidth(const ChatHistoryEntry& entry, int width);
    // The same with the title and preview fonts' metrics taken once for many rows: a list of
    // hundreds of chats is measured on the turn it opens.
    static int heightForWidth(const ChatHistoryEntry& entry, int width, const QFontMetrics& titleMetrics,
                              const QFontMetrics& previewMetrics);

    static void paint(QPainter& painter, const QRect& rect, const ChatHistoryEntry& entry,
                      const QString& relativeDate, bool hovered, const QWidget* widget);
};
