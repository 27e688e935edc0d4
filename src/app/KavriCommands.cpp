/*
 * Builds the menu bar out of actions that other objects own, matched by object name, and records
 * every placed item by its id so callers and the shortcut check can reach it. install() routes
 * each item through place(): catalogue commands take their keys from the shortcut catalogue,
 * window items carry their own keys, and an id nobody offers becomes a disabled item. An
 * application-wide event filter, installed for this object's lifetime, reads that id table during
 * ShortcutOverride so enabled menu bindings win over focused widgets inside the main window.
 * Calling install() again adds another set of menus and replaces the ids' table entries.
 */
#include "app/KavriCommands.h"

#include "components/KavriShortcutSpec.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Bindings come from the shortcut catalogue, so a menu item and the shortcuts panel cannot disagree.
QList<QKeySequence> catalogueKeys(const QString& id)
{
    // A missing id trips the assertion in debug builds; release builds get an empty binding list
    // and place the item without keys.
    const std::optional<KavriShortcutSpec> shortcut = KavriShortcutSpec::withID(id);
    Q_ASSERT(shortcut);
    return shortcut ? shortcut->keyBindings() : QList<QKeySequence>{};
}

} // namespace

KavriCommands::KavriCommands(QMainWindow& window, QObject* parent) : QObject(parent), m_window(window)
{
    // At the application level the filter sees ShortcutOverride for every widget before that
    // widget handles it; the destructor removes it so no filter outlives this object.
    qApp->installEventFilter(this);
}

KavriCommands::~KavriCommands()
{
    qApp->removeEventFilter(this);
}

QAction* KavriCommands::place(QMenu* menu, QAction* action, const QString& id, const QString& title,
                              const QList<QKeySequence>& keys)
{
    if (!action) {
        // Nobody offers this command: the item stays in its place, never enabled.
        action = new QAction(&m_window);
        action->setEnabled(false);
    }
    // The object name is set to the id, so action(id) and the table agree; a second place() with
    // the same id replaces the earlier table entry while both items stay in their menus.
    action->setObjectName(id);
    action->setText(title);
    action->setShortcuts(keys);
    // Adding the action to the window as well makes its key work anywhere in the window while the
    // menu itself is closed.
    action->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(action);
    m_window.addAction(action);
    // The table holds QPointer entries, which turn null if an owner deletes its action;
    // isOurShortcut skips those.
    m_byId.insert(id, action);
    return action;
}

QAction* KavriCommands::addWindowItem(QMenu* menu, const QString& id, const QString& title,
                                      const QList<QKeySequence>& keys)
{
    return place(menu, new QAction(&m_window), id, title, keys);
}

QAction* KavriCommands::addMirror(QMenu* menu, const QString& id, const QString& title, QAction* of)
{
    // A second item for the same command without its keys: it runs the command's own action and is
    // enabled with it.
    QAction* mirror = place(menu, new QAction(&m_window), id, title, {});
    // Copies the current state first; the connection below only carries later changes.
    mirror->setEnabled(of->isEnabled());
    connect(of, &QAction::enabledChanged, mirror, &QAction::setEnabled);
    // triggered carries a checked flag that QAction::trigger does not take, so it is dropped and
    // the source action emits its own triggered for its owner.
    connect(mirror, &QAction::triggered, of, &QAction::trigger);
    return mirror;
}

void KavriCommands::install(const QList<QAction*>& appActions)
{
    // Indexes the offered actions by object name; with duplicate names the later action wins,
    // since insert replaces.
    QHash<QString, QAction*> app;
    for (QAction* action : appActions)
        app.insert(action->objectName(), action);
    const auto placeApp = [this, &app](QMenu* menu, const QString& id, const QString& title) {
        return place(menu, app.value(id), id, title, catalogueKeys(id));
    };

    QMenuBar* bar = m_window.menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    placeApp(file, QStringLiteral("new-workspace"), QStringLiteral("New Workspace…"));
    placeApp(file, QStringLiteral("open-workspace"), QStringLiteral("Open Workspace…"));
    file->addSeparator();
    QAction* closeChat = placeApp(file, QStringLiteral("close-chat"), QStringLiteral("Close Chat Tab"));
    QAction* closeWindow = addWindowItem(file, QStringLiteral("close-window"), QStringLiteral("Close Window"),
                                         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)});
    connect(closeWindow, &QAction::triggered, &m_window, &QWidget::close);
    file->addSeparator();
    placeApp(file, QStringLiteral("settings"), QStringLiteral("Settings"));
    file->addSeparator();
    QAction* quit = addWindowItem(file, QStringLiteral("quit"), QStringLiteral("Quit"),
                                  {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    connect(quit, &QAction::triggered, this, &KavriCommands::quitRequested);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    placeApp(view, QStringLiteral("toggle-sidebar"), QStringLiteral("Toggle Left Sidebar"));

    QMenu* workspace = bar->addMenu(QStringLiteral("&Workspace"));
    placeApp(workspace, QStringLiteral("refresh-workspace"), QStringLiteral("Refresh Workspace"));

    QMenu* chat = bar->addMenu(QStringLiteral("&Chat"));
    placeApp(chat, QStringLiteral("new-chat"), QStringLiteral("New Chat Tab"));
    // The mirror has no keys, so the Close Chat Tab binding belongs to one action only; Qt treats
    // two enabled actions with the same key in one window as ambiguous and runs neither.
    addMirror(chat, QStringLiteral("close-chat-menu"), QStringLiteral("Close Chat Tab"), closeChat);
    chat->addSeparator();
    placeApp(chat, QStringLiteral("previous-chat"), QStringLiteral("Previous Chat Tab"));
    placeApp(chat, QStringLiteral("next-chat"), QStringLiteral("Next Chat Tab"));

    QMenu* preview = bar->addMenu(QStringLiteral("&Preview"));
    placeApp(preview, QStringLiteral("toggle-file-edit-mode"), QStringLiteral("Edit File"));
    placeApp(preview, QStringLiteral("save-file"), QStringLiteral("Save File"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    placeApp(help, QStringLiteral("keyboard-shortcuts"), QStringLiteral("Keyboard Shortcuts"));
    QAction* updates =
        addWindowItem(help, QStringLiteral("check-for-updates"), QStringLiteral("Check for Updates…"), {});
    connect(updates, &QAction::triggered, this, &KavriCommands::checkForUpdatesRequested);
    QAction* about = addWindowItem(help, QStringLiteral("about"), QStringLiteral("About Kavri"), {});
    connect(about, &QAction::triggered, this, &KavriCommands::aboutRequested);

    // Kept in menu-bar order for menus().
    m_menus = {file, view, workspace, chat, preview, help};
}

QAction* KavriCommands::action(const QString& id) const
{
    return m_byId.value(id);
}

bool KavriCommands::isOurShortcut(const QKeyCombination& combination) const
{
    // Whole sequences are compared: a pressed single combination matches only a binding that is
    // exactly that one combination, so multi-step bindings never match here.
    const QKeySequence pressed(combination);
    for (const QPointer<QAction>& action : m_byId) {
        // Disabled or deleted actions claim no key, so a focused editor still receives that
        // combination.
        if (!action || !action->isEnabled())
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
        // window() limits the claim to widgets inside the main window; dialogs and other top-level
        // windows keep their keys.
        if (widget && widget->window() == &m_window) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isOurShortcut(key->keyCombination())) {
                // Returning true keeps the widget from ever accepting the override; left
                // unaccepted, Qt goes on to dispatch the combination as a shortcut.
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
