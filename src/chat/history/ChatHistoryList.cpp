#include "chat/history/ChatHistoryList.h"

#include "chat/history/ChatHistoryDelegate.h"
#include "chat/history/ChatHistoryListModel.h"
#include "components/ThinScroller.h"
#include "theme/FocusRing.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <utility>

ChatHistoryList::ChatHistoryList(ChatHistoryListModel* model,
                                 std::function<void(const ChatHistoryEntry&)> onSelect,
                                 std::function<void(const ChatHistoryEntry&)> onDelete, QWidget* parent)
    : QListView(parent), m_model(model), m_onSelect(std::move(onSelect)), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("ChatHistoryList"));
    setFrameShape(QFrame::NoFrame);
    // Reached from the history button by the keyboard; a click chooses a chat without focusing.
    setFocusPolicy(Qt::TabFocus);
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

void ChatHistoryList::keyPressEvent(QKeyEvent* event)
{
    const int count = m_model->rowCount();
    const int current = currentIndex().row();
    const auto chatFrom = [this, count](int row, int step) {
        for (; row >= 0 && row < count; row += step) {
            if (!m_model->isSection(row))
                return row;
        }
        return -1;
    };
    int to = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        to = chatFrom(current - 1, -1);
        break;
    case Qt::Key_Down:
        to = chatFrom(current + 1, 1);
        break;
    case Qt::Key_Home:
        to = chatFrom(0, 1);
        break;
    case Qt::Key_End:
        to = chatFrom(count - 1, -1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (current >= 0 && !m_model->isSection(current) && m_onSelect)
            m_onSelect(m_model->item(current).entry);
        return;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (to < 0)
        return;
    selectionModel()->setCurrentIndex(m_model->index(to), QItemSelectionModel::NoUpdate);
    scrollTo(m_model->index(to));
    viewport()->update();
}

void ChatHistoryList::focusInEvent(QFocusEvent* event)
{
    const int current = currentIndex().row();
    if (current < 0 || m_model->isSection(current)) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (!m_model->isSection(row)) {
                selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

void ChatHistoryList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !FocusRing::isShown(this))
        return;
    QPainter p(viewport());
    FocusRing::paint(p, QRectF(visualRect(current)).adjusted(4, 0, -4, 0), 6, this);
}

void ChatHistoryList::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard (the Menu key, Shift+F10): the current row's menu beside it, wherever the
    // pointer rests; from the mouse: the menu of the row under it.
    const bool fromKeys = event->reason() == QContextMenuEvent::Keyboard;
    const int row = fromKeys ? currentIndex().row() : indexAt(event->pos()).row();
    QMenu* menu = createContextMenu(row, this);
    event->accept();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(fromKeys ? viewport()->mapToGlobal(rowRect(row).center()) : event->globalPos());
}
