/*
 * Builds the sidebar pane from a titlebar, a frameless scroll area holding the "Workspaces" header
 * with its plus menu, the empty-state label and one SidebarTreeView over a SidebarTreeModel, and a
 * bottom bar with a separator and the settings button. The workspace store drives the rows through
 * syncRows, which syncs the model, applies the expanded set to each newly inserted workspace root
 * and then recounts the tree's height. The expanded set lives here and reaches the tree as a const
 * pointer; chevron clicks and the tree's own expanded/collapsed signals toggle it, then ask the
 * tree to mirror that key. Row clicks write the navigation selection, and selection changes come
 * back to the tree as its highlighted key.
 */
#include "sidebar/SidebarView.h"

#include "components/ViewFlag.h"
#include "sidebar/FileManagerReveal.h"
#include "sidebar/SidebarNodeRow.h"
#include "sidebar/SidebarSettingsButton.h"
#include "sidebar/SidebarTitlebar.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header's "plus": the bare symbol, no button chrome and no menu arrow.
class SymbolMenuButton final : public QToolButton
{
public:
    // InstantPopup opens the menu on the press itself; TabFocus lets the keyboard reach the button
    // without a mouse click taking focus.
    SymbolMenuButton(const QString& symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
    {
        setFixedSize(20, 20);
        setFocusPolicy(Qt::TabFocus);
        setPopupMode(QToolButton::InstantPopup);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The symbol is drawn in the full foreground colour only while the button is held down,
        // muted otherwise.
        const QColor color =
            isDown() ? AppPalette::foreground().resolve(this) : AppPalette::mutedForeground().resolve(this);
        IconRegistry::paint(p, QRectF(rect()), m_symbol, 12, QFont::DemiBold, color);
        // The focus ring is painted after the symbol so it sits on top of it.
        FocusRing::paintIfShown(p, QRectF(rect()), 5, this);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return opens the menu as Space and Down do; with Ctrl (Send Message, when there is nothing to
        // send) or another modifier the key is not this button's.
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Down)) {
            event->accept();
            showMenu();
            return;
        }
        // Every other key, Space included, keeps QToolButton's own handling.
        QToolButton::keyPressEvent(event);
    }

private:
    QString m_symbol;
};

// A one-point line in the sidebar's border colour.
class SidebarSeparator final : public QWidget
{
public:
    explicit SidebarSeparator(QWidget* parent) : QWidget(parent)
    {
        // Fixed at one pixel tall but free to stretch sideways, so it spans the bottom column's
        // width.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppPalette::sidebarBorder().resolve(this));
    }
};

} // namespace

// The default revealer hands the URL to FileManagerReveal; setRevealer can swap it, including for
// an empty function.
SidebarView::SidebarView(ViewFlag& isSettingsPopoverOpen, const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_isSettingsPopoverOpen(isSettingsPopoverOpen), m_stores(stores),
      m_revealer([](const QUrl& url) { FileManagerReveal::reveal(url); })
{
    setObjectName(QStringLiteral("SidebarView"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The titlebar's toggle is only forwarded as a signal; the window decides what hiding the
    // sidebar means.
    m_titlebar = new SidebarTitlebar([this] { Q_EMIT toggleSidebarRequested(); }, this);
    root->addWidget(m_titlebar);

    // The list: the header, the empty text or the trees, all scrolling together with no scroll bar.
    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the resizable content follows the viewport's width and the area
    // scrolls only its height.
    m_list->setWidgetResizable(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 0, 10, 12);
    column->setSpacing(2);

    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 0, 4, 6);
    headerRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Workspaces"), header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(UiFont::system(11, QFont::DemiBold));
    TextStyle::setColor(title, AppPalette::mutedForeground());
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_actionsButton = new SymbolMenuButton(QStringLiteral("plus"), header);
    m_actionsButton->setToolTip(QStringLiteral("Workspace Actions"));
    m_actionsButton->setAccessibleName(QStringLiteral("Workspace Actions"));
    auto* menu = new QMenu(m_actionsButton);
    menu->addAction(QStringLiteral("New Workspace..."), this, &SidebarView::newWorkspaceRequested);
    menu->addAction(QStringLiteral("Open Workspace..."), this, &SidebarView::openWorkspaceRequested);
    m_actionsButton->setMenu(menu);
    headerRow->addWidget(m_actionsButton);
    column->addWidget(header);

    m_emptyLabel = new QLabel(QStringLiteral("No workspaces yet"), content);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setFont(UiFont::system(13, QFont::Medium));
    m_emptyLabel->setContentsMargins(6, 6, 6, 6);
    TextStyle::setColor(m_emptyLabel, AppPalette::mutedForeground());
    column->addWidget(m_emptyLabel);

    m_model = new SidebarTreeModel(this);
    // The tree reads the set through this pointer and cannot change it; only this class inserts
    // into or removes from it.
    m_tree = new SidebarTreeView(m_model, &m_expandedNodeIDs, content);
    column->addWidget(m_tree);
    // The trailing stretch keeps the header, label and tree packed at the top when they are
    // shorter than the viewport.
    column->addStretch(1);
    m_list->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area turns it on; the pane's fill shows through
    root->addWidget(m_list, 1);

    auto* bottom = new QWidget(this);
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(10, 2, 10, 10);
    bottomColumn->setSpacing(8);
    bottomColumn->addWidget(new SidebarSeparator(bottom));
    m_settingsButton = new SidebarSettingsButton(m_isSettingsPopoverOpen, bottom);
    bottomColumn->addWidget(m_settingsButton);
    root->addWidget(bottom);

    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] { m_isSettingsPopoverOpen.toggle(); });
    connect(m_tree, &SidebarTreeView::rowClicked, this, &SidebarView::selectRow);
    connect(m_tree, &SidebarTreeView::chevronClicked, this, &SidebarView::toggleExpanded);
    connect(m_tree, &SidebarTreeView::contextMenuRequested, this, &SidebarView::showContextMenu);
    // Opening or closing through the view itself (an assistive tool acting on a row) changes the set
    // as a chevron click would; the view's own mirroring of the set finds the key already there.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
        // Only a key not already in the set toggles, so the tree mirroring a change made here does
        // not flip it straight back.
        if (entry && !m_expandedNodeIDs.contains(entry->node->id()))
            toggleExpanded(index);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
        if (entry && m_expandedNodeIDs.contains(entry->node->id()))
            toggleExpanded(index);
    });

    WorkspaceStore* store = m_stores.workspaces;
    connect(store, &WorkspaceStore::workspacesChanged, this, &SidebarView::workspacesChanged);
    // A tree load resyncs just that workspace's rows; a removal resyncs with nothing marked as
    // reloaded.
    connect(store, &WorkspaceStore::treeChanged, this, [this](const QString& id) { syncRows({id}); });
    connect(store, &WorkspaceStore::treeRemoved, this, [this] { syncRows({}); });
    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this, &SidebarView::showSelection);
    // Any pane other than the sidebar becoming active closes the settings popover.
    connect(m_stores.navigation, &AppNavigationStore::activePaneChanged, this, [this] {
        if (m_stores.navigation->activePane() != ActivePane::sidebar)
            m_isSettingsPopoverOpen.setValue(false);
    });

    // Recorded before the first sync so that a later workspacesChanged reporting the same ids does
    // not reopen the roots.
    m_lastWorkspaceIDs = Workspace::ids(store->workspaces());
    syncRows({});
    showSelection();
}

SidebarView::~SidebarView() = default;

void SidebarView::setRevealer(Revealer revealer)
{
    m_revealer = std::move(revealer);
}

// The model's sync returns the ids of workspaces whose root rows it inserted; each new root gets
// the set applied beneath it, the height is taken once after all of them, and the hover is re-read
// because other rows may now sit under a still pointer.
void SidebarView::syncRows(const QSet<QString>& reloaded)
{
    const WorkspaceStore& store = *m_stores.workspaces;
    const QStringList inserted = m_model->sync(store.workspaces(), store.treesByWorkspace(), reloaded);
    for (const QString& id : inserted)
        m_tree->applyExpansion(m_model->rootIndex(id));
    m_tree->updateHeight();
    // The empty text shows exactly when the store has no workspaces.
    m_emptyLabel->setVisible(store.workspaces().isEmpty());
    m_tree->updateHoverFromCursor();
}

// Rows are resynced on every change, but roots are reopened only when the ordered id list differs
// and the pane has already been shown. For example [a, b] becoming [a, b, c] puts a, b and c back
// in the set, so a root the user had closed opens again; [a, b] becoming [b, a] does the same.
void SidebarView::workspacesChanged()
{
    const QStringList ids = Workspace::ids(m_stores.workspaces->workspaces());
    syncRows({});
    if (ids != m_lastWorkspaceIDs) {
        m_lastWorkspaceIDs = ids;
        if (m_appeared)
            expandWorkspaceRoots();
    }
}

void SidebarView::expandWorkspaceRoots()
{
    // The whole set is filled first, then each root key is mirrored, and the height is taken once
    // at the end.
    for (const Workspace& workspace : m_stores.workspaces->workspaces())
        m_expandedNodeIDs.insert(workspace.id);
    for (const Workspace& workspace : m_stores.workspaces->workspaces())
        m_tree->applyExpansion(workspace.id);
    m_tree->updateHeight();
}

void SidebarView::selectRow(const QModelIndex& index)
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry)
        return;
    // The click first makes the sidebar the active pane; the new selection then returns through
    // showSelection as the tree's highlighted key.
    m_stores.navigation->setActivePane(ActivePane::sidebar);
    m_stores.navigation->setSelection(WorkspaceNode{entry->owner->workspace.id, entry->node->url()});
}

void SidebarView::toggleExpanded(const QModelIndex& index)
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    // Rows without an entry and file rows cannot be opened, so they are ignored.
    if (!entry || !entry->node->isDirectory())
        return;
    const QString key = entry->node->id();
    // remove() returns false when the key was absent, so this single lookup toggles it: present is
    // removed, absent is inserted.
    if (!m_expandedNodeIDs.remove(key))
        m_expandedNodeIDs.insert(key);
    m_tree->applyExpansion(key);
    // The viewport is repainted so rows drawn from the set pick up the new state.
    m_tree->viewport()->update();
}

QMenu* SidebarView::contextMenu(const QModelIndex& index, QWidget* parent)
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry)
        return nullptr;
    // Copied by value so the menu's actions hold their own workspace and URL rather than pointing
    // into the row's entry.
    const Workspace workspace = entry->owner->workspace;
    const QUrl url = entry->node->url();
    const bool isRoot = SidebarNodeRow::isWorkspaceRoot(entry->node->id(), workspace.id);
    WorkspaceStore* store = m_stores.workspaces;

    auto* menu = new QMenu(parent);
    // Workspace roots get Refresh and Remove Workspace; every row gets Show in File Manager.
    if (isRoot)
        menu->addAction(QStringLiteral("Refresh"), store, [store, workspace] { store->loadTree(workspace); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this, url] {
        // An empty revealer makes Show in File Manager do nothing.
        if (m_revealer)
            m_revealer(url);
    });
    if (isRoot) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remove Workspace"), store,
                        [store, workspace] { store->removeWorkspace(workspace); });
    }
    return menu;
}

void SidebarView::showContextMenu(const QModelIndex& index, const QPoint& globalPos)
{
    QMenu* menu = contextMenu(index, this);
    if (!menu)
        return;
    // popup() returns at once; WA_DeleteOnClose frees the menu when it closes, since nothing else
    // owns it here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void SidebarView::showSelection()
{
    const OptionalWorkspaceNode& selection = m_stores.navigation->selection();
    // With no selection the tree is given an empty QString as its selected key.
    m_tree->setSelectedKey(selection ? selection->id() : QString());
}

void SidebarView::paintEvent(QPaintEvent*)
{
    // The whole pane is filled here; the list's content and viewport have auto-fill turned off so
    // this colour shows through them.
    QPainter(this).fillRect(rect(), AppPalette::sidebar().resolve(this));
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show opens the roots; later hides and shows keep whatever the user opened or
    // closed.
    if (m_appeared)
        return;
    m_appeared = true;
    expandWorkspaceRoots();
}

void SidebarView::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took (empty areas, the header text, the strips) make the pane active.
    if (event->button() == Qt::LeftButton)
        m_stores.navigation->setActivePane(ActivePane::sidebar);
    // The event still goes on to QWidget's handling after the pane is made active.
    QWidget::mousePressEvent(event);
}
