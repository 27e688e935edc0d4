#pragma once

#include "engine/AppStores.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class SidebarTitlebar;
class SidebarTreeModel;
class SidebarTreeView;
class ViewFlag;

// The left pane: the strip with the sidebar toggle, a scrolling list with the "Workspaces" header,
// its actions menu and every workspace's file tree, and the bottom bar whose "Settings" button opens
// and closes the window's account popover.
//
// It owns the set of expanded folders (by standardized path, shared by all workspaces), which lives
// only as long as the pane: a new pane starts with just the workspace roots open. It reads the
// workspace store's trees and never scans anything itself; a tree load touches only that workspace's
// rows. It writes the active pane (only ever to the sidebar), the selection, the popover flag (a
// toggle, or closed) and its own set.
class SidebarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    using Revealer = std::function<void(const QUrl& url)>;

    // `stores.navigation` holds the selection and active pane; `isSettingsPopoverOpen` is the window's.
    SidebarView(ViewFlag& isSettingsPopoverOpen, const AppStores& stores, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarTreeView* tree() const { return m_tree; }
    SidebarTreeModel* model() const { return m_model; }
    SidebarTitlebar* titlebar() const { return m_titlebar; }
    QAbstractButton* settingsButton() const { return m_settingsButton; }
    QToolButton* actionsButton() const { return m_actionsButton; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QScrollArea* list() const { return m_list; }
    const QSet<QString>& expandedNodeIDs() const { return m_expandedNodeIDs; }

    // Adds every workspace's root to the expanded set; never removes anything.
    void expandWorkspaceRoots();
    // The context menu of a tree row, not yet shown; the caller owns it.
    QMenu* contextMenu(const QModelIndex& index, QWidget* parent = nullptr);
    // How "Show in File Manager" shows a file (the desktop's file manager unless told otherwise).
    void setRevealer(Revealer revealer);

Q_SIGNALS:
    // What belongs to the window: its titlebar's toggle and the actions menu.
    void toggleSidebarRequested();
    void newWorkspaceRequested();
    void openWorkspaceRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncRows(const QSet<QString>& reloaded);
    void workspacesChanged();
    void selectRow(const QModelIndex& index);
    void toggleExpanded(const QModelIndex& index);
    void showContextMenu(const QModelIndex& index, const QPoint& globalPos);
    void showSelection();

    ViewFlag& m_isSettingsPopoverOpen;
    AppStores m_stores;
    QSet<QString> m_expandedNodeIDs;
    QStringList m_lastWorkspaceIDs;
    bool m_appeared = false;
    Revealer m_revealer;

    SidebarTitlebar* m_titlebar;
    QScrollArea* m_list;
    QToolButton* m_actionsButton;
    QLabel* m_emptyLabel;
    SidebarTreeModel* m_model;
    SidebarTreeView* m_tree;
    QAbstractButton* m_settingsButton;
};
