#include "app/KavriCommands.h"

#include "components/KavriShortcutSpec.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using AppFlag = bool KavriAppCommandContext::*;
using AppAction = std::function<void()> KavriAppCommandContext::*;

// Bindings come from the shortcut catalogue, so a menu item and the shortcuts panel cannot disagree.
QList<QKeySequence> catalogueKeys(const QString& id)
{
    const std::optional<KavriShortcutSpec> shortcut = KavriShortcutSpec::withID(id);
    Q_ASSERT(shortcut);
    return shortcut ? shortcut->keyBindings() : QList<QKeySequence>{};
}

} // namespace

KavriCommands::KavriCommands(QMainWindow& window, AppContextSource appContext, QObject* parent)
    : QObject(parent), m_window(window), m_appContext(std::move(appContext))
{
    qApp->installEventFilter(this);
}

KavriCommands::~KavriCommands()
{
    qApp->removeEventFilter(this);
}

QAction* KavriCommands::addItem(QMenu* menu, const QString& id, const QString& title,
                                const QList<QKeySequence>& keys, std::function<void()> trigger,
                                std::function<bool(const std::optional<KavriAppCommandContext>&)> enabled)
{
    auto* action = new QAction(title, &m_window);
    action->setObjectName(id);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [trigger = std::move(trigger)] {
        if (trigger)
            trigger();
    });
    menu->addAction(action);
    m_window.addAction(action);
    m_items.push_back({action, std::move(enabled)});
    m_byId.insert(id, action);
    return action;
}

QAction* KavriCommands::addAppItem(QMenu* menu, const QString& id, const QString& title,
                                   const QList<QKeySequence>& keys, AppAction action, AppFlag flag)
{
    return addItem(
        menu, id, title, keys,
        [this, action] {
            // Read the context again: what was enabled when the menu opened may have changed.
            const std::optional<KavriAppCommandContext> context = m_appContext();
            if (context && (*context).*action)
                ((*context).*action)();
        },
        [flag](const std::optional<KavriAppCommandContext>& app) {
            return app.has_value() && (flag == nullptr || (*app).*flag);
        });
}

void KavriCommands::install()
{
    QMenuBar* bar = m_window.menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    addAppItem(file, QStringLiteral("new-workspace"), QStringLiteral("New Workspace…"),
               catalogueKeys(QStringLiteral("new-workspace")), &KavriAppCommandContext::newWorkspace,
               &KavriAppCommandContext::canNewWorkspace);
    addAppItem(file, QStringLiteral("open-workspace"), QStringLiteral("Open Workspace…"),
               catalogueKeys(QStringLiteral("open-workspace")), &KavriAppCommandContext::openWorkspace,
               &KavriAppCommandContext::canOpenWorkspace);
    file->addSeparator();
    addAppItem(file, QStringLiteral("close-chat"), QStringLiteral("Close Chat Tab"),
               catalogueKeys(QStringLiteral("close-chat")), &KavriAppCommandContext::closeCurrentChat,
               &KavriAppCommandContext::canCloseCurrentChat);
    addItem(
        file, QStringLiteral("close-window"), QStringLiteral("Close Window"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)}, [this] { m_window.close(); },
        [](const auto&) { return true; });
    file->addSeparator();
    addAppItem(file, QStringLiteral("settings"), QStringLiteral("Settings"),
               catalogueKeys(QStringLiteral("settings")), &KavriAppCommandContext::showSettings, nullptr);
    file->addSeparator();
    addItem(
        file, QStringLiteral("quit"), QStringLiteral("Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)},
        [this] {
            if (m_quit)
                m_quit();
        },
        [](const auto&) { return true; });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    addAppItem(view, QStringLiteral("toggle-sidebar"), QStringLiteral("Toggle Left Sidebar"),
               catalogueKeys(QStringLiteral("toggle-sidebar")), &KavriAppCommandContext::toggleSidebar,
               &KavriAppCommandContext::canToggleSidebar);

    QMenu* workspace = bar->addMenu(QStringLiteral("&Workspace"));
    addAppItem(workspace, QStringLiteral("refresh-workspace"), QStringLiteral("Refresh Workspace"),
               catalogueKeys(QStringLiteral("refresh-workspace")), &KavriAppCommandContext::refreshWorkspace,
               &KavriAppCommandContext::canRefreshWorkspace);

    QMenu* chat = bar->addMenu(QStringLiteral("&Chat"));
    addAppItem(chat, QStringLiteral("new-chat"), QStringLiteral("New Chat Tab"),
               catalogueKeys(QStringLiteral("new-chat")), &KavriAppCommandContext::newChat,
               &KavriAppCommandContext::canNewChat);
    addAppItem(chat, QStringLiteral("close-chat-menu"), QStringLiteral("Close Chat Tab"), {},
               &KavriAppCommandContext::closeCurrentChat, &KavriAppCommandContext::canCloseCurrentChat);
    chat->addSeparator();
    addAppItem(chat, QStringLiteral("previous-chat"), QStringLiteral("Previous Chat Tab"),
               catalogueKeys(QStringLiteral("previous-chat")), &KavriAppCommandContext::selectPreviousChat,
               &KavriAppCommandContext::canSelectPreviousChat);
    addAppItem(chat, QStringLiteral("next-chat"), QStringLiteral("Next Chat Tab"),
               catalogueKeys(QStringLiteral("next-chat")), &KavriAppCommandContext::selectNextChat,
               &KavriAppCommandContext::canSelectNextChat);

    QMenu* preview = bar->addMenu(QStringLiteral("&Preview"));
    m_previewMenu = preview;
    m_editSlot = {
        QStringLiteral("toggle-file-edit-mode"),
        addPreviewStandIn(preview, QStringLiteral("toggle-file-edit-mode"), QStringLiteral("Edit File")),
        nullptr};
    m_saveSlot = {QStringLiteral("save-file"),
                  addPreviewStandIn(preview, QStringLiteral("save-file"), QStringLiteral("Save File")),
                  nullptr};

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addAppItem(help, QStringLiteral("keyboard-shortcuts"), QStringLiteral("Keyboard Shortcuts"),
               catalogueKeys(QStringLiteral("keyboard-shortcuts")),
               &KavriAppCommandContext::showKeyboardShortcuts, nullptr);
    addItem(
        help, QStringLiteral("check-for-updates"), QStringLiteral("Check for Updates…"), {},
        [this] {
            if (m_checkForUpdates)
                m_checkForUpdates();
        },
        [](const auto&) { return true; });
    addItem(
        help, QStringLiteral("about"), QStringLiteral("About Kavri"), {},
        [this] {
            if (m_about)
                m_about();
        },
        [](const auto&) { return true; });

    m_menus = {file, view, workspace, chat, preview, help};
    for (QMenu* menu : std::as_const(m_menus))
        connect(menu, &QMenu::aboutToShow, this, &KavriCommands::refresh);
    refresh();
}

void KavriCommands::refresh()
{
    const std::optional<KavriAppCommandContext> app = m_appContext();
    for (const Item& item : m_items)
        item.action->setEnabled(item.enabled(app));
}

QAction* KavriCommands::addPreviewStandIn(QMenu* menu, const QString& id, const QString& title)
{
    // Stands for the preview's action while no preview is shown: the same title and keys, never
    // enabled, so the menu looks the same either way.
    auto* standIn = new QAction(title, &m_window);
    standIn->setObjectName(id);
    standIn->setShortcuts(catalogueKeys(id));
    standIn->setShortcutContext(Qt::WindowShortcut);
    standIn->setEnabled(false);
    menu->addAction(standIn);
    m_window.addAction(standIn);
    m_byId.insert(id, standIn);
    return standIn;
}

void KavriCommands::setPreviewActions(QAction* editMode, QAction* save)
{
    showInSlot(m_editSlot, editMode);
    showInSlot(m_saveSlot, save);
}

void KavriCommands::showInSlot(PreviewSlot& slot, QAction* action)
{
    if (!m_previewMenu || slot.preview == action)
        return;
    QAction* before = slot.current();
    if (slot.preview)
        disconnect(slot.preview, &QObject::destroyed, this, nullptr);
    slot.preview = action;
    if (action) {
        action->setObjectName(slot.id);
        action->setShortcuts(catalogueKeys(slot.id));
        action->setShortcutContext(Qt::WindowShortcut);
        // A preview that goes takes its action along: the stand-in comes back in its place.
        connect(action, &QObject::destroyed, this, [this, &slot, action] {
            if (slot.preview != action)
                return;
            slot.preview = nullptr;
            m_window.addAction(slot.standIn);
            m_byId.insert(slot.id, slot.standIn);
            fillPreviewMenu();
        });
    }
    m_window.removeAction(before);
    m_window.addAction(slot.current());
    m_byId.insert(slot.id, slot.current());
    fillPreviewMenu();
}

void KavriCommands::fillPreviewMenu()
{
    for (QAction* shown : m_previewMenu->actions())
        m_previewMenu->removeAction(shown);
    m_previewMenu->addAction(m_editSlot.current());
    m_previewMenu->addAction(m_saveSlot.current());
}

QAction* KavriCommands::action(const QString& id) const
{
    return m_byId.value(id);
}

bool KavriCommands::isOurShortcut(const QKeyCombination& combination) const
{
    const QKeySequence pressed(combination);
    for (const QAction* action : m_byId) {
        if (!action->isEnabled())
            continue;
        for (const QKeySequence& key : action->shortcuts()) {
            if (key == pressed)
                return true;
        }
    }
    return false;
}

bool KavriCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A focused text field or editor may claim a key combination before shortcuts see it. Inside the
    // main window, the menu commands' combinations are ours: keep them from the widget so the
    // shortcut runs.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &m_window) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isOurShortcut(key->keyCombination())) {
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
