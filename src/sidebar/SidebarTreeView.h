#pragma once

#include <QPersistentModelIndex>
#include <QSet>
#include <QTreeView>

class QTimer;
class SidebarRowDelegate;
class SidebarTreeModel;

// The sidebar's file trees: a QTreeView whose rows are painted by SidebarRowDelegate, with no
// selection or indentation of its own. From the keyboard, the arrows move a current row (Up, Down,
// Home, End; Right opens a folder or steps into it, Left closes it or steps to its parent) and Space
// or Return choose it as a click does; the current row carries the focus ring. Which folders are open is the
// sidebar's set of expanded keys, which this view mirrors; which row is highlighted is the navigation
// selection, so one folder shown in two workspaces highlights in both.
//
// It sizes itself to its rows and does not scroll: the sidebar's list scrolls it together with the
// header above it. It reports clicks, chevron clicks and context-menu requests and changes nothing
// outside itself.
class SidebarTreeView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarTreeView)

public:
    // `expandedKeys` is the sidebar's set; it must outlive the view.
    SidebarTreeView(SidebarTreeModel* model, const QSet<QString>* expandedKeys, QWidget* parent = nullptr);

    SidebarTreeModel* sidebarModel() const { return m_model; }

    bool isKeyExpanded(const QString& key) const { return m_expandedKeys->contains(key); }
    const QString& selectedKey() const { return m_selectedKey; }
    void setSelectedKey(const QString& key);
    QModelIndex hoveredIndex() const { return m_hovered; }

    // Opens the rows under `index` that the set names (and closes the others), as deep as the set
    // reaches through open folders. Cheap for many folders at once: the rows are laid out once, later.
    void applyExpansion(const QModelIndex& index);
    // Opens or closes every row of `key` (in each workspace that shows it) as the set now says. When
    // opening it shows many rows, the folder opens with none shown and takes them in a slice per turn
    // from the next one on, the view laying out what it holds in a turn of its own after each slice;
    // a folder whose rows the model had laid out before takes them all in a turn after the next (until
    // then they are neither shown nor counted). A key pressed on the view before that shows them all
    // first; a button pressed, those of the folders that take them all at once.
    void applyExpansion(const QString& key);
    // The rows currently shown, as the set opens them; the view's height is this many row pitches.
    int visibleRowCount() const;
    // The shown rows by position, top to bottom, as assistive tools number them: how many there are
    // (as of the last updateHeight()), the row at a position, and the position of a row (-1 when it
    // is not shown: it sits in a closed folder).
    int shownRowCount() const { return m_visibleRows; }
    QModelIndex shownRow(int position) const;
    int shownPosition(const QModelIndex& index) const;
    // Counts the rows again and takes their height; to be called whenever the rows or the set change.
    void updateHeight();
    // Re-reads which row is under the pointer (after rows were replaced beneath a still pointer).
    void updateHoverFromCursor();

    // Where a folder row's chevron sits, in viewport coordinates; empty for files.
    QRect chevronRect(const QModelIndex& index) const;

    QSize sizeHint() const override;
    void doItemsLayout() override;

Q_SIGNALS:
    void rowClicked(const QModelIndex& index);
    void chevronClicked(const QModelIndex& index);
    void contextMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    void setHovered(const QModelIndex& index);
    void setCurrentRow(const QModelIndex& index);
    void expandFrom(const QModelIndex& index);
    // Opens or closes the rows of `key` as the set says, the view's pass included.
    void applyExpansionNow(const QString& key);
    // Lays out a slice of the model's rows of the folders opened last, or, once it has all of them,
    // shows them.
    void layOutPendingRows();
    // Shows the rows of the folders whose opening left the passes for later.
    void applyPendingExpansion();
    // Brings in up to `count` more rows of each folder of `key` that takes them in a slice at a time;
    // true once all of them are in.
    bool showMoreRows(const QString& key, int count);
    // Shows every row of the folders just opened, however they take them in.
    void showAllRows();

    SidebarTreeModel* m_model;
    const QSet<QString>* m_expandedKeys;
    SidebarRowDelegate* m_delegate;
    QTimer* m_pendingTimer;
    QString m_selectedKey;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
    bool m_pressedOnChevron = false;
    // visibleRowCount() as of the last updateHeight().
    int m_visibleRows = 0;
    // applyExpansion() asked for a layout that has not run yet.
    bool m_layoutPending = false;
    // Opened folders whose rows the view has yet to lay out; they count as closed until then.
    QSet<QString> m_pendingKeys;
    // Opened folders whose rows come in a slice per turn; they count the rows they show so far.
    QSet<QString> m_revealingKeys;
    // The model has laid out all of their rows; the view's pass is next.
    bool m_modelRowsReady = false;
};
