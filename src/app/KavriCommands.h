#pragma once

#include "components/KavriCommandContexts.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The application's menu commands. No item touches a store: each one reads the window's command
// context when it is chosen and calls the context's action, and it is disabled while the context is
// missing or its flag says no. The Preview menu holds the preview's own actions while the preview is
// shown (disabled stand-ins otherwise). Key bindings come from the shortcut catalogue; "Close Window"
// alone has a binding of its own (Ctrl+Shift+W), so Ctrl+W closes the current chat tab, never the
// window.
//
// Every item is also added to the window, so its shortcut works wherever the focus sits inside it;
// text fields and editors in the window cannot swallow these shortcuts.
class KavriCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriCommands)

public:
    using AppContextSource = std::function<std::optional<KavriAppCommandContext>()>;

    KavriCommands(QMainWindow& window, AppContextSource appContext, QObject* parent = nullptr);
    ~KavriCommands() override;

    // Builds the menus into the window's menu bar.
    void install();

    // The items outside the command contexts.
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }
    void setCheckForUpdatesHandler(std::function<void()> handler) { m_checkForUpdates = std::move(handler); }
    void setAboutHandler(std::function<void()> handler) { m_about = std::move(handler); }

    // Re-reads the context and updates every item's enabled state. The window calls it whenever the
    // context may have changed.
    void refresh();

    // The preview's "Edit File" and "Save File" actions take their places in the Preview menu, with
    // the catalogue's keys; nothing (or their deletion) puts the disabled stand-ins back.
    void setPreviewActions(QAction* editMode, QAction* save);

    // An item by its stable name (the catalogue id, or "close-window", "quit", "check-for-updates",
    // "about", "close-chat-menu" for the Chat menu's own "Close Chat Tab").
    QAction* action(const QString& id) const;
    QList<QMenu*> menus() const { return m_menus; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        QAction* action = nullptr;
        std::function<bool(const std::optional<KavriAppCommandContext>&)> enabled;
    };
    // One place in the Preview menu: the preview's action while there is one, else the stand-in.
    struct PreviewSlot
    {
        QString id;
        QAction* standIn = nullptr;
        QAction* preview = nullptr;
        QAction* current() const { return preview ? preview : standIn; }
    };

    QAction* addItem(QMenu* menu, const QString& id, const QString& title, const QList<QKeySequence>& keys,
                     std::function<void()> trigger,
                     std::function<bool(const std::optional<KavriAppCommandContext>&)> enabled);
    QAction* addPreviewStandIn(QMenu* menu, const QString& id, const QString& title);
    void showInSlot(PreviewSlot& slot, QAction* action);
    void fillPreviewMenu();
    QAction* addAppItem(QMenu* menu, const QString& id, const QString& title, const QList<QKeySequence>& keys,
                        std::function<void()> KavriAppCommandContext::*action,
                        bool KavriAppCommandContext::*flag);
    bool isOurShortcut(const QKeyCombination& combination) const;

    QMainWindow& m_window;
    AppContextSource m_appContext;
    QMenu* m_previewMenu = nullptr;
    PreviewSlot m_editSlot;
    PreviewSlot m_saveSlot;
    std::function<void()> m_quit;
    std::function<void()> m_checkForUpdates;
    std::function<void()> m_about;
    std::vector<Item> m_items;
    QHash<QString, QAction*> m_byId;
    QList<QMenu*> m_menus;
};
