#pragma once

#include "engine/ChatHistoryEntry.h"

#include <QAbstractButton>

#include <functional>

class QMenu;

// One saved chat in the recent-chats list: the title on one line cut at its end, how long ago the
// chat was written (never cut), and up to two lines of the last reply. Clicking chooses the chat; the
// context menu's "Delete chat" deletes it at once, without asking. The relative date is taken when
// the entry is set and does not tick.
class ChatHistoryRow final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryRow)

public:
    static constexpr int sidePadding = 14;
    static constexpr int verticalPadding = 8;
    static constexpr int lineSpacing = 3;
    static constexpr int dateGap = 12;
    static constexpr qreal hoverOpacity = 0.6;

    ChatHistoryRow(std::function<void(const ChatHistoryEntry&)> onSelect,
                   std::function<void(const ChatHistoryEntry&)> onDelete, QWidget* parent = nullptr);

    void setEntry(const ChatHistoryEntry& entry, const QString& relativeDate);
    const ChatHistoryEntry& entry() const { return m_entry; }
    const QString& relativeDate() const { return m_relativeDate; }
    bool showsPreview() const;
    // The preview as painted: at most two lines, the second cut at its end when more text follows.
    QStringList previewLines(int width) const;
    bool isHovered() const { return m_isHovered; }

    // The context menu, owned by the caller; exposed so it can be driven without a popup.
    QMenu* createContextMenu(QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ChatHistoryEntry m_entry;
    QString m_relativeDate;
    std::function<void(const ChatHistoryEntry&)> m_onDelete;
    bool m_isHovered = false;
};
