#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

// The application's menus. They own no command of their own beyond the window's: each item is an
// action of whoever runs the command (the app controller, the preview), placed here under the
// catalogue's title and keys and enabled by its owner. The Preview menu holds the window's preview
// commands ("Edit File", "Save File"), bound to whichever file is shown. Key bindings come from the shortcut
// catalogue; "Close Window" alone has a binding of its own (Ctrl+Shift+W), so Ctrl+W closes the
// current chat tab, never the window.
//
// Every item is also added to the window, so its shortcut works wherever the focus sits inside it;
// text fields and editors in the window cannot swallow these shortcuts.
class KavriCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriCommands)

public:
    explicit KavriCommands(QMainWindow& window, QObject* parent = nullptr);
    ~KavriCommands() override;

    // Builds the menus into the window's menu bar around the application's command actions, each found
    // by its object name (the catalogue id): "settings", "keyboard-shortcuts", "new-workspace",
    // "open-workspace", "toggle-sidebar", "refresh-workspace", "new-chat", "close-chat",
    // "previous-chat", "next-chat", "toggle-file-edit-mode", "save-file". A missing one leaves a
    // disabled item in its place.
    void install(const QList<QAction*>& appActions);

    // An item by its stable name (the catalogue id, or "close-window", "quit", "check-for-updates",
    // "about", "close-chat-menu" for the Chat menu's own "Close Chat Tab").
    QAction* action(const QString& id) const;
    QList<QMenu*> menus() const { return m_menus; }

Q_SIGNALS:
    // The items whose work belongs to the window.
    void quitRequested();
    void checkForUpdatesRequested();
    void aboutRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addWindowItem(QMenu* menu, const QString& id, const QString& title,
                           const QList<QKeySequence>& keys);
    QAction* place(QMenu* menu, QAction* action, const QString& id, const QString& title,
                   const QList<QKeySequence>& keys);
    QAction* addMirror(QMenu* menu, const QString& id, const QString& title, QAction* of);
    bool isOurShortcut(const QKeyCombination& combination) const;

    QMainWindow& m_window;
    QHash<QString, QPointer<QAction>> m_byId;
    QList<QMenu*> m_menus;
};
