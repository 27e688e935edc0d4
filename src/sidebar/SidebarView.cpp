#include "sidebar/SidebarView.h"

#include "theme/AppPalette.h"
#include "components/SidebarToggleButton.h"
#include "theme/TextStyle.h"
#include "components/ViewFlag.h"
#include "theme/UiFont.h"
#include "platform/StandardPath.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int workspaceIDRole = Qt::UserRole;
constexpr int pathRole = Qt::UserRole + 1;
constexpr int filledRole = Qt::UserRole + 2;

QTreeWidgetItem* makeItem(const QString& workspaceID, const FileSystemNode& node, const QString& title)
{
    auto* item = new QTreeWidgetItem(QStringList{title});
    item->setData(0, workspaceIDRole, workspaceID);
    item->setData(0, pathRole, node.path());
    // A file name is the user's data: one that reads like markup must still show as written.
    const QString path = node.path();
    item->setToolTip(0,
                     Qt::mightBeRichText(path) ? Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap) : path);
    if (node.isDirectory() && !node.children().isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// The node at `path` inside `root`, following the scanned children.
const FileSystemNode* findNode(const FileSystemNode& root, const QString& path)
{
    if (root.path() == path)
        return &root;
    for (const FileSystemNode& child : root.children()) {
        if (path == child.path() || path.startsWith(child.path() + QLatin1Char('/'))) {
            if (const FileSystemNode* found = findNode(child, path))
                return found;
        }
    }
    return nullptr;
}

} // namespace

SidebarView::SidebarView(ViewFlag& isSettingsPopoverOpen, AppActions actions, const AppStores& stores,
                         const ViewFlag&, QWidget* parent)
    : QWidget(parent), m_isSettingsPopoverOpen(isSettingsPopoverOpen), m_actions(std::move(actions)),
      m_stores(stores), m_tree(new QTreeWidget(this)), m_actionsButton(new QToolButton(this)),
      m_settingsButton(new QPushButton(QStringLiteral("Settings"), this))
{
    setObjectName(QStringLiteral("SidebarView"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(12, 10, 10, 6);
    strip->setSpacing(6);
    strip->addWidget(new SidebarToggleButton(false, [this] {
        AppActions::run(m_actions.toggleSidebar);
    }));
    auto* title = new QLabel(QStringLiteral("Workspaces"), this);
    title->setFont(UiFont::system(12, QFont::DemiBold));
    TextStyle::setForegroundLevel(title, AppPalette::ForegroundLevel::secondary);
    strip->addWidget(title, 1);
    m_actionsButton->setText(QStringLiteral("+"));
    m_actionsButton->setToolTip(QStringLiteral("Workspace Actions"));
    m_actionsButton->setAccessibleName(QStringLiteral("Workspace Actions"));
    m_actionsButton->setAutoRaise(true);
    m_actionsButton->setFocusPolicy(Qt::NoFocus);
    m_actionsButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_actionsButton);
    menu->addAction(QStringLiteral("New Workspace..."), this, [this] {
        AppActions::run(m_actions.newWorkspace);
    });
    menu->addAction(QStringLiteral("Open Workspace..."), this, [this] {
        AppActions::run(m_actions.openWorkspace);
    });
    m_actionsButton->setMenu(menu);
    strip->addWidget(m_actionsButton);
    root->addLayout(strip);

    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setFont(UiFont::system(13));
    m_tree->setIndentation(14);
    m_tree->setUniformRowHeights(true);
    m_tree->setAutoFillBackground(false);
    m_tree->viewport()->setAutoFillBackground(false);
    root->addWidget(m_tree, 1);
    applyColors();

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 8, 10, 10);
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    m_settingsButton->setFlat(true);
    bottom->addWidget(m_settingsButton);
    bottom->addStretch(1);
    root->addLayout(bottom);

    connect(m_settingsButton, &QPushButton::clicked, this, [this] { m_isSettingsPopoverOpen.toggle(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        fillChildren(item);
        m_expandedFolderIDs.insert(item->data(0, pathRole).toString());
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        m_expandedFolderIDs.remove(item->data(0, pathRole).toString());
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_updatingSelection && item)
            chooseItem(item);
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { chooseItem(item); });
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, this, &SidebarView::rebuild);
    connect(m_stores.workspaces, &WorkspaceStore::treesByWorkspaceChanged, this, &SidebarView::rebuild);
    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this, &SidebarView::showSelection);
    rebuild();
}

void SidebarView::rebuild()
{
    m_updatingSelection = true;
    m_tree->clear();
    const auto& trees = m_stores.workspaces->treesByWorkspace();
    for (const Workspace& workspace : m_stores.workspaces->workspaces()) {
        const FileSystemNode root = trees.value(workspace.id, FileSystemNode(workspace.url, true));
        QTreeWidgetItem* item = makeItem(workspace.id, root, workspace.name);
        item->setFont(0, UiFont::system(13, QFont::DemiBold));
        m_tree->addTopLevelItem(item);
        if (m_expandedFolderIDs.contains(root.path()))
            item->setExpanded(true);
    }
    m_updatingSelection = false;
    showSelection();
}

void SidebarView::fillChildren(QTreeWidgetItem* item)
{
    if (item->data(0, filledRole).toBool())
        return;
    item->setData(0, filledRole, true);
    const QString workspaceID = item->data(0, workspaceIDRole).toString();
    const std::optional<FileSystemNode> tree = m_stores.workspaces->tree(workspaceID);
    if (!tree)
        return;
    const FileSystemNode* node = findNode(*tree, item->data(0, pathRole).toString());
    if (!node)
        return;
    for (const FileSystemNode& child : node->children()) {
        QTreeWidgetItem* childItem = makeItem(workspaceID, child, child.name());
        item->addChild(childItem);
        if (child.isDirectory() && m_expandedFolderIDs.contains(child.path()))
            childItem->setExpanded(true);
    }
}

void SidebarView::chooseItem(QTreeWidgetItem* item)
{
    m_stores.navigation->setActivePane(ActivePane::sidebar);
    m_stores.navigation->setSelection(WorkspaceNode{item->data(0, workspaceIDRole).toString(),
                                                    QUrl::fromLocalFile(item->data(0, pathRole).toString())});
}

void SidebarView::showSelection()
{
    const OptionalWorkspaceNode& selection = m_stores.navigation->selection();
    QTreeWidgetItem* found = nullptr;
    if (selection) {
        const QString path = selection->id();
        for (int i = 0; i < m_tree->topLevelItemCount() && !found; ++i) {
            QTreeWidgetItem* item = m_tree->topLevelItem(i);
            while (item) {
                const QString itemPath = item->data(0, pathRole).toString();
                if (itemPath == path) {
                    found = item;
                    break;
                }
                const QString prefix =
                    itemPath.endsWith(QLatin1Char('/')) ? itemPath : itemPath + QLatin1Char('/');
                if (!path.startsWith(prefix))
                    break;
                fillChildren(item);
                QTreeWidgetItem* next = nullptr;
                for (int c = 0; c < item->childCount() && !next; ++c) {
                    const QString childPath = item->child(c)->data(0, pathRole).toString();
                    if (path == childPath || path.startsWith(childPath + QLatin1Char('/')))
                        next = item->child(c);
                }
                item = next;
            }
        }
    }
    m_updatingSelection = true;
    m_tree->setCurrentItem(found);
    if (!found)
        m_tree->clearSelection();
    m_updatingSelection = false;
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppPalette::sidebar().resolve(this));
}

void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void SidebarView::applyColors()
{
    // Rows in the sidebar's text colour; the chosen row on the selection fill, not the accent.
    QPalette p = m_tree->palette();
    const QColor text = AppPalette::sidebarForeground().resolve(this);
    const QColor selection = AppPalette::selection().resolve(this);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Highlight, selection);
        p.setColor(group, QPalette::HighlightedText, text);
    }
    m_tree->setPalette(p);
}
