#pragma once

#include "components/AppActions.h"
#include "stores/AppStores.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ViewFlag;

// The sidebar pane. For now a stand-in for the real sidebar: the title strip with the sidebar toggle
// and the "Workspace Actions" menu, the workspaces with their file trees, and the "Settings" button
// at the bottom that opens the account popover. Choosing a row selects it and makes the sidebar the
// active pane.
class SidebarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    // `stores.navigation` holds the selection and active pane; `isSettingsPopoverOpen` is the window's.
    SidebarView(ViewFlag& isSettingsPopoverOpen, AppActions actions, const AppStores& stores,
                const ViewFlag& isPaneResizing, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    QPushButton* settingsButton() const { return m_settingsButton; }
    QToolButton* actionsButton() const { return m_actionsButton; }
    const QSet<QString>& expandedFolderIDs() const { return m_expandedFolderIDs; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void rebuild();
    void fillChildren(QTreeWidgetItem* item);
    void chooseItem(QTreeWidgetItem* item);
    void showSelection();

    ViewFlag& m_isSettingsPopoverOpen;
    AppActions m_actions;
    AppStores m_stores;
    QSet<QString> m_expandedFolderIDs;
    bool m_updatingSelection = false;

    QTreeWidget* m_tree;
    QToolButton* m_actionsButton;
    QPushButton* m_settingsButton;
};
