#include "chat/history/ChatHistoryList.h"

#include "chat/history/ChatHistoryDelegate.h"
#include "chat/history/ChatHistoryListModel.h"
#include "components/ThinScroller.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHoverEvent>
#include <QMenu>
#include <QScrollBar>

#include <utility>

ChatHistoryList::ChatHistoryList(ChatHistoryListModel* model,
                                 std::function<void(const ChatHistoryEntry&)> onSelect,
                                 std::function<void(const ChatHistoryEntry&)> onDelete, QWidget* parent)
    : QListView(parent), m_model(model), m_onSelect(std::move(onSelect)), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("ChatHistoryList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Hundreds of chats are measured a hundred per turn, not all on the turn the panel opens.
    setLayoutMode(QListView::Batched);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The panel's card shows through; the list paints only its rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // 8 points of space below the last row.
    setViewportMargins(0, 0, 0, 8);
    setItemDelegate(new ChatHistoryDelegate(this));
    setModel(model);
    ThinScroller::overlay(this, Qt::Vertical);

    // Scrolling under a still pointer moves the hover to the row now beneath it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (viewport()->underMouse())
            setHoveredRow(indexAt(viewport()->mapFromGlobal(QCursor::pos())).row());
    });
    // A new listing with other chats replaces the rows; the list stays where the user scrolled it.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_savedScroll = verticalScrollBar()->value();
        m_hoveredRow = -1;
        m_pressedRow = -1;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_savedScroll == 0)
            return;
        layOutAll();
        verticalScrollBar()->setValue(m_savedScroll);
    });
}

QRect ChatHistoryList::rowRect(int row)
{
    executeDelayedItemsLayout();
    if (!visualRect(m_model->index(row)).isValid())
        layOutAll();
    return visualRect(m_model->index(row));
}

void ChatHistoryList::layOutAll()
{
    // At once, where a position must be known now (a scroll to restore, a row's place).
    setLayoutMode(QListView::SinglePass);
    doItemsLayout();
    setLayoutMode(QListView::Batched);
}

QMenu* ChatHistoryList::createContextMenu(int row, QWidget* parent)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->isSection(row))
        return nullptr;
    auto* menu = new QMenu(parent);
    QAction* remove = menu->addAction(tr("Delete chat"));
    remove->setObjectName(QStringLiteral("deleteChat"));
    // The entry is taken now: the list may have changed by the time the item is chosen.
    connect(remove, &QAction::triggered, this, [this, entry = m_model->item(row).entry] {
        if (m_onDelete)
            m_onDelete(entry);
    });
    return menu;
}

void ChatHistoryList::setHoveredRow(int row)
{
    if (m_model->isSection(row))
        row = -1;
    if (row == m_hoveredRow)
        return;
    const int previous = m_hoveredRow;
    m_hoveredRow = row;
    for (int changed : {previous, row}) {
        if (changed >= 0 && changed < m_model->rowCount())
            viewport()->update(visualRect(m_model->index(changed)));
    }
}

bool ChatHistoryList::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHoveredRow(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHoveredRow(-1);
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void ChatHistoryList::mousePressEvent(QMouseEvent* event)
{
    m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    QListView::mousePressEvent(event);
}

void ChatHistoryList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const int pressed = std::exchange(m_pressedRow, -1);
    QListView::mouseReleaseEvent(event);
    // Like a button: pressed and released on the same chat.
    if (event->button() != Qt::LeftButton || row < 0 || row != pressed || m_model->isSection(row))
        return;
    if (m_onSelect)
        m_onSelect(m_model->item(row).entry);
}

void ChatHistoryList::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(indexAt(event->pos()).row(), this);
    event->accept();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
