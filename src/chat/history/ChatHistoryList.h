#pragma once

#include "engine/ChatHistoryEntry.h"

#include <QListView>

#include <functional>

class ChatHistoryListModel;
class QMenu;

// The scrolling list of the recent-chats panel: section headers and saved chats painted by one
// delegate, so only the rows on screen cost anything however many chats a workspace has. A click on a
// chat chooses it; its context menu's "Delete chat" deletes it at once, without asking. Hovering a chat
// fills it. The list keeps no selection, and stays where it was scrolled when the
// chats are listed again. From the keyboard, Up, Down, Home and End move a current chat (sections are
// stepped over), which carries the focus ring; Space and Return choose it, the Menu key opens its menu.
class ChatHistoryList final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryList)

public:
    ChatHistoryList(ChatHistoryListModel* model, std::function<void(const ChatHistoryEntry&)> onSelect,
                    std::function<void(const ChatHistoryEntry&)> onDelete, QWidget* parent = nullptr);

    ChatHistoryListModel* historyModel() const { return m_model; }
    // The chat under the pointer, or -1.
    int hoveredRow() const { return m_hoveredRow; }
    // Where a row lies in the viewport (laying the list out first when it is pending).
    QRect rowRect(int row);
    // The context menu of a chat row, owned by the caller; exposed so it can be driven without a popup.
    QMenu* createContextMenu(int row, QWidget* parent);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHoveredRow(int row);
    void layOutAll();

    ChatHistoryListModel* m_model;
    std::function<void(const ChatHistoryEntry&)> m_onSelect;
    std::function<void(const ChatHistoryEntry&)> m_onDelete;
    int m_hoveredRow = -1;
    int m_pressedRow = -1;
    int m_savedScroll = 0;
};
