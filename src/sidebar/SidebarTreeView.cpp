#include "sidebar/SidebarTreeView.h"

#include "sidebar/SidebarNodeRow.h"
#include "sidebar/SidebarRowDelegate.h"
#include "sidebar/SidebarTreeAccessible.h"
#include "sidebar/SidebarTreeModel.h"
#include "theme/FocusRing.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

#include <limits>

#include <utility>

namespace {

// Opening a folder lays out the rows it shows twice, once in the model and once in the view, each
// pass a few milliseconds per ten thousand rows. Memory touched for the first time costs several times
// that: the view's table of rows is one block, and taking a whole large folder into it at once faults
// in every page of it in one turn. Up to this many rows both passes run in the turn of the click;
// beyond, the model lays them out and hands them to the view a slice per turn, and the view lays out
// what it holds in a turn of its own after each, so its table grows by a slice at a time.
constexpr int rowsOpenedInOneTurn = 10'000;
constexpr int rowsLaidOutPerTurn = 25'000;

// Walks the scanned nodes rather than the model's rows: a folder of many files counts without a row
// being laid out for each of them, which the view does once, later, when it lays out its rows. Folders
// in `closed` count as closed whatever the set says; a folder whose rows come in a slice at a time
// counts those it shows so far.
int countVisible(const FileSystemNode& node, const QSet<QString>& expanded, const QSet<QString>& closed,
                 const SidebarTreeModel& model)
{
    int count = 1;
    if (node.isDirectory() && !node.children().isEmpty() && expanded.contains(node.id()) &&
        !closed.contains(node.id())) {
        const QList<FileSystemNode>& children = node.children();
        const int shown = model.shownChildCount(node);
        const qsizetype end = shown < 0 ? children.size() : shown;
        for (qsizetype c = 0; c < end; ++c) {
            const FileSystemNode& child = children.at(c);
            count += child.isDirectory() ? countVisible(child, expanded, closed, model) : 1;
        }
    }
    return count;
}

} // namespace

SidebarTreeView::SidebarTreeView(SidebarTreeModel* model, const QSet<QString>* expandedKeys, QWidget* parent)
    : QTreeView(parent), m_model(model), m_expandedKeys(expandedKeys),
      m_delegate(new SidebarRowDelegate(this)), m_pendingTimer(new QTimer(this))
{
    SidebarTreeAccessible::install();
    setObjectName(QStringLiteral("SidebarTree"));
    setAccessibleName(QStringLiteral("Workspaces"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // A click focuses the tree too: the arrows then go on from the clicked row (below, while it has
    // rows).
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setItemDelegate(m_delegate);
    setModel(model);
    // A timer rather than a queued call: what the loop has waiting (input, other timers, the paint
    // of the click) runs before it.
    m_pendingTimer->setSingleShot(true);
    m_pendingTimer->setInterval(0);
    connect(m_pendingTimer, &QTimer::timeout, this, &SidebarTreeView::layOutPendingRows);
    // An empty list is no Tab stop: it shows nothing a ring could surround.
    const auto takeTabWhileFilled = [this] {
        setFocusPolicy(m_model->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, takeTabWhileFilled);
    connect(model, &QAbstractItemModel::rowsRemoved, this, takeTabWhileFilled);
    connect(model, &QAbstractItemModel::modelReset, this, takeTabWhileFilled);
    takeTabWhileFilled();
    updateHeight();
}

void SidebarTreeView::setSelectedKey(const QString& key)
{
    if (m_selectedKey == key)
        return;
    m_selectedKey = key;
    viewport()->update();
}

void SidebarTreeView::expandFrom(const QModelIndex& index)
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry || !entry->node->isDirectory() || !isKeyExpanded(entry->node->id()))
        return;
    expand(index);
    // The model lays out the folder's rows now, the view lays them out in its own turn after: for a
    // folder of a few hundred thousand files each takes a good share of a frame's budget many times.
    if (entry->childCount > 0)
        m_model->index(0, 0, index);
    for (int c = 0; c < entry->childCount; ++c) {
        const FileSystemNode& child = entry->node->children().at(c);
        if (child.isDirectory() && isKeyExpanded(child.id()))
            expandFrom(m_model->index(c, 0, index));
    }
}

void SidebarTreeView::applyExpansion(const QModelIndex& index)
{
    // With a layout pending, expand() only records the index; the rows are laid out once, later.
    scheduleDelayedItemsLayout();
    m_layoutPending = true;
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (entry && entry->node->isDirectory() && !isKeyExpanded(entry->node->id()))
        collapse(index);
    else
        expandFrom(index);
    updateHeight();
}

void SidebarTreeView::applyExpansion(const QString& key)
{
    if (!isKeyExpanded(key)) {
        applyExpansionNow(key);
        return;
    }
    if (m_pendingKeys.contains(key) || m_revealingKeys.contains(key))
        return;
    int opened = 0;
    bool partlyShown = false;
    QModelIndexList folders;
    for (int row = 0; row < m_model->workspaceRowCount(); ++row) {
        const QModelIndex index = m_model->indexForKey(row, key);
        const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
        if (entry && entry->node->isDirectory() && !isExpanded(index)) {
            folders << index;
            opened += countVisible(*entry->node, *m_expandedKeys, m_pendingKeys, *m_model) - 1;
            partlyShown = partlyShown || m_model->shownChildCount(*entry->node) >= 0;
        }
    }
    if (opened <= rowsOpenedInOneTurn && !partlyShown) {
        applyExpansionNow(key);
        return;
    }
    // A folder none of whose rows is laid out yet opens at once with none shown and takes them in a
    // slice per turn (as does one left half shown by an earlier opening); one whose rows are laid out
    // already opens at once, its rows laid out by the view in a turn after this one.
    bool revealing = false;
    QModelIndexList laidOut;
    for (const QModelIndex& folder : std::as_const(folders)) {
        if (m_model->hideChildren(folder) ||
            m_model->shownChildCount(*SidebarTreeModel::entry(folder)->node) >= 0) {
            revealing = true;
            scheduleDelayedItemsLayout();
            m_layoutPending = true;
            expand(folder);
        } else {
            laidOut << folder;
        }
    }
    if (revealing) {
        for (const QModelIndex& folder : std::as_const(laidOut))
            applyExpansion(folder);
        m_revealingKeys.insert(key);
        m_pendingTimer->start();
        updateHeight();
        viewport()->update();
        return;
    }
    m_pendingKeys.insert(key);
    m_modelRowsReady = false;
    m_pendingTimer->start();
    viewport()->update();
}

bool SidebarTreeView::showMoreRows(const QString& key, int count)
{
    bool done = true;
    for (int row = 0; row < m_model->workspaceRowCount() && done; ++row) {
        const QModelIndex index = m_model->indexForKey(row, key);
        const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
        if (!entry || m_model->shownChildCount(*entry->node) < 0)
            continue;
        // The view lays out what it holds in a turn of its own, not when the new height arrives.
        scheduleDelayedItemsLayout();
        m_layoutPending = true;
        const int from = m_model->rowCount(index);
        done = m_model->layOutChildren(index, count);
        const int to = m_model->rowCount(index);
        for (int c = from; c < to; ++c) {
            const FileSystemNode& child = entry->node->children().at(c);
            if (child.isDirectory() && isKeyExpanded(child.id()))
                expandFrom(m_model->index(c, 0, index));
        }
    }
    updateHeight();
    return done;
}

void SidebarTreeView::layOutPendingRows()
{
    // One slice per turn: first of the rows of folders that take them in a slice at a time, then of
    // the model's rows of the folders opened last; once those are all laid out, the view's pass for
    // them in the turn after.
    for (const QString& key : std::as_const(m_revealingKeys)) {
        if (!showMoreRows(key, rowsLaidOutPerTurn)) {
            m_pendingTimer->start();
            return;
        }
    }
    m_revealingKeys.clear();
    if (m_pendingKeys.isEmpty())
        return;
    for (const QString& key : std::as_const(m_pendingKeys)) {
        for (int row = 0; row < m_model->workspaceRowCount(); ++row) {
            const QModelIndex index = m_model->indexForKey(row, key);
            if (index.isValid() && !m_model->layOutChildren(index, rowsLaidOutPerTurn)) {
                m_pendingTimer->start();
                return;
            }
        }
    }
    if (m_modelRowsReady) {
        applyPendingExpansion();
        return;
    }
    m_modelRowsReady = true;
    m_pendingTimer->start();
}

void SidebarTreeView::applyExpansionNow(const QString& key)
{
    m_pendingKeys.remove(key);
    m_revealingKeys.remove(key);
    if (m_pendingKeys.isEmpty() && m_revealingKeys.isEmpty())
        m_pendingTimer->stop();
    for (int row = 0; row < m_model->workspaceRowCount(); ++row) {
        const QModelIndex index = m_model->indexForKey(row, key);
        if (index.isValid())
            applyExpansion(index);
    }
}

void SidebarTreeView::applyPendingExpansion()
{
    if (m_pendingKeys.isEmpty())
        return;
    m_modelRowsReady = false;
    const QSet<QString> keys = std::exchange(m_pendingKeys, {});
    for (const QString& key : keys)
        applyExpansionNow(key);
    if (!m_revealingKeys.isEmpty())
        m_pendingTimer->start();
}

void SidebarTreeView::showAllRows()
{
    applyPendingExpansion();
    const QSet<QString> keys = std::exchange(m_revealingKeys, {});
    for (const QString& key : keys)
        showMoreRows(key, std::numeric_limits<int>::max());
    if (m_pendingKeys.isEmpty())
        m_pendingTimer->stop();
}

int SidebarTreeView::visibleRowCount() const
{
    int count = 0;
    for (int row = 0; row < m_model->workspaceRowCount(); ++row) {
        if (const SidebarTreeModel::Entry* root = SidebarTreeModel::entry(m_model->index(row, 0)))
            count += countVisible(*root->node, *m_expandedKeys, m_pendingKeys, *m_model);
    }
    return count;
}

QModelIndex SidebarTreeView::shownRow(int position) const
{
    if (position < 0 || position >= m_visibleRows)
        return {};
    // Rows are one pitch each and the view never scrolls, so a position is a height.
    return indexAt(QPoint(0, position * SidebarNodeRow::rowPitch + SidebarNodeRow::rowPitch / 2));
}

int SidebarTreeView::shownPosition(const QModelIndex& index) const
{
    const QRect row = visualRect(index);
    return row.isValid() ? row.top() / SidebarNodeRow::rowPitch : -1;
}

void SidebarTreeView::updateHeight()
{
    m_visibleRows = visibleRowCount();
    const int height = m_visibleRows * SidebarNodeRow::rowPitch;
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void SidebarTreeView::doItemsLayout()
{
    m_layoutPending = false;
    QTreeView::doItemsLayout();
}

void SidebarTreeView::updateGeometries()
{
    // The new height arrives before the rows are laid out, and QTreeView would lay them all out right
    // away to size its scroll bars (which this view does not show). The pending layout ends by coming
    // back here.
    if (m_layoutPending)
        return;
    QTreeView::updateGeometries();
}

QSize SidebarTreeView::sizeHint() const
{
    // Layouts ask often; the count is taken when the rows or the expanded set change (updateHeight).
    return QSize(QTreeView::sizeHint().width(), m_visibleRows * SidebarNodeRow::rowPitch);
}

QRect SidebarTreeView::chevronRect(const QModelIndex& index) const
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry || !entry->node->isDirectory())
        return {};
    const QRect row = visualRect(index);
    if (!row.isValid())
        return {};
    using namespace SidebarNodeRow;
    const int top = row.top() + (SidebarNodeRow::rowHeight - chevronHeight) / 2;
    return QRect(row.left() + leadingInset(entry->depth), top, chevronWidth, chevronHeight);
}

void SidebarTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The delegate paints the whole row, highlight included; the style draws nothing around it.
    m_delegate->paint(painter, option, index);
    if (index == currentIndex() && FocusRing::isShown(this)) {
        const QRect row(option.rect.left(), option.rect.top(), option.rect.width(),
                        SidebarNodeRow::rowHeight);
        FocusRing::paint(*painter, QRectF(row), SidebarNodeRow::cornerRadius, this);
    }
}

void SidebarTreeView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

void SidebarTreeView::mousePressEvent(QMouseEvent* event)
{
    // The press acts on the rows as the set shows them.
    applyPendingExpansion();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = index;
    setCurrentRow(index);
    m_pressedOnChevron = chevronRect(index).contains(event->position().toPoint());
}

void SidebarTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const QModelIndex pressed = m_pressed;
    const bool onChevron = m_pressedOnChevron;
    m_pressed = QPersistentModelIndex();
    m_pressedOnChevron = false;
    if (index != pressed)
        return;
    if (onChevron) {
        if (chevronRect(index).contains(pos))
            Q_EMIT chevronClicked(index);
        return;
    }
    Q_EMIT rowClicked(index);
}

void SidebarTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click is one more single tap.
    mousePressEvent(event);
}

void SidebarTreeView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()));
    event->accept();
}

void SidebarTreeView::wheelEvent(QWheelEvent* event)
{
    // The list around the trees scrolls; this view never does.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QCoreApplication::sendEvent(area->viewport(), event);
            return;
        }
    }
    event->ignore();
}

void SidebarTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard (the Menu key, Shift+F10): the focused row's menu beside it, wherever the
    // pointer rests; from the mouse: the menu of the row under it.
    const bool fromKeys = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = fromKeys ? currentIndex() : indexAt(event->pos());
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT contextMenuRequested(index, fromKeys ? viewport()->mapToGlobal(visualRect(index).center())
                                                : event->globalPos());
}

void SidebarTreeView::keyPressEvent(QKeyEvent* event)
{
    // Right then Down at once steps into the folder just opened, however many rows it shows.
    showAllRows();
    const QModelIndex current = currentIndex();
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(current);
    const bool isOpenFolder = entry && entry->node->isDirectory() && isKeyExpanded(entry->node->id());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const CursorAction action = event->key() == Qt::Key_Up       ? MoveUp
                                    : event->key() == Qt::Key_Down   ? MoveDown
                                    : event->key() == Qt::Key_Home   ? MoveHome
                                    : event->key() == Qt::Key_End    ? MoveEnd
                                    : event->key() == Qt::Key_PageUp ? MovePageUp
                                                                     : MovePageDown;
        const QModelIndex to = moveCursor(action, event->modifiers());
        if (to.isValid())
            setCurrentRow(to);
        event->accept();
        return;
    }
    case Qt::Key_Right:
        // Opening goes through the sidebar's set, as a chevron click does.
        if (entry && entry->node->isDirectory() && !isOpenFolder)
            Q_EMIT chevronClicked(current);
        else if (isOpenFolder && entry->childCount > 0)
            setCurrentRow(m_model->index(0, 0, current));
        event->accept();
        return;
    case Qt::Key_Left:
        if (isOpenFolder)
            Q_EMIT chevronClicked(current);
        else if (current.parent().isValid())
            setCurrentRow(current.parent());
        event->accept();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid() && !(event->modifiers() & ~Qt::KeypadModifier))
            Q_EMIT rowClicked(current);
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
}

void SidebarTreeView::focusInEvent(QFocusEvent* event)
{
    // Tab lands on the chosen row when it is shown, else on the first.
    if (!currentIndex().isValid() || !visualRect(currentIndex()).isValid()) {
        QModelIndex start;
        for (int row = 0; row < m_model->workspaceRowCount() && !start.isValid(); ++row) {
            const QModelIndex index = m_model->indexForKey(row, m_selectedKey);
            if (index.isValid() && visualRect(index).isValid())
                start = index;
        }
        if (!start.isValid())
            start = m_model->index(0, 0);
        if (start.isValid())
            setCurrentRow(start);
    }
    QTreeView::focusInEvent(event);
}

void SidebarTreeView::setCurrentRow(const QModelIndex& index)
{
    const QModelIndex old = currentIndex();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (old.isValid())
        viewport()->update(visualRect(old));
    viewport()->update(visualRect(index));
    // The tree does not scroll; the list around it brings the row into view.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QRect row = visualRect(index);
            const QPoint centre = viewport()->mapTo(area->widget(), row.center());
            area->ensureVisible(centre.x(), centre.y(), 0, row.height());
            break;
        }
    }
}

bool SidebarTreeView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovered({});
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect chevron = chevronRect(index);
        if (chevron.contains(help->pos())) {
            const auto* entry = SidebarTreeModel::entry(index);
            QToolTip::showText(help->globalPos(),
                               isKeyExpanded(entry->node->id()) ? QStringLiteral("Collapse")
                                                                : QStringLiteral("Expand"),
                               viewport(), chevron);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

void SidebarTreeView::setHovered(const QModelIndex& index)
{
    if (m_hovered == index)
        return;
    const QModelIndex old = m_hovered;
    m_hovered = index;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void SidebarTreeView::updateHoverFromCursor()
{
    if (!viewport()->underMouse()) {
        setHovered({});
        return;
    }
    setHovered(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}
