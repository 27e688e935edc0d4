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
// missing or its flag says no. Key bindings come from the shortcut catalogue; "Close Window" alone
// has a binding of its own (Ctrl+Shift+W), so Ctrl+W closes the current chat tab, never the window.
//
// Every item is also added to the window, so its shortcut works wherever the focus sits inside it;
// text fields and editors in the window cannot swallow these shortcuts.
class KavriCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriCommands)

public:
    using AppContextSource = std::function<std::optional<KavriAppCommandContext>()>;
    using PreviewContextSource = std::function<std::optional<KavriPreviewCommandContext>()>;

    KavriCommands(QMainWindow& window, AppContextSource appContext, PreviewContextSource previewContext,
                  QObject* parent = nullptr);
    ~KavriCommands() override;

    // Builds the menus into the window's menu bar.
    void install();

    // The items outside the command contexts.
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }
    void setCheckForUpdatesHandler(std::function<void()> handler) { m_checkForUpdates = std::move(handler); }
    void setAboutHandler(std::function<void()> handler) { m_about = std::move(handler); }

    // Re-reads the contexts and updates every item's title and enabled state. The window calls it
    // whenever a published context may have changed.
    void refresh();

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
        std::function<bool(const std::optional<KavriAppCommandContext>&,
                           const std::optional<KavriPreviewCommandContext>&)>
            enabled;
    };

    QAction* addItem(QMenu* menu, const QString& id, const QString& title, const QList<QKeySequence>& keys,
                     std::function<void()> trigger,
                     std::function<bool(const std::optional<KavriAppCommandContext>&,
                                        const std::optional<KavriPreviewCommandContext>&)>
                         enabled);
    QAction* addAppItem(QMenu* menu, const QString& id, const QString& title, const QList<QKeySequence>& keys,
                        std::function<void()> KavriAppCommandContext::*action,
                        bool KavriAppCommandContext::*flag);
    bool isOurShortcut(const QKeyCombination& combination) const;

    QMainWindow& m_window;
    AppContextSource m_appContext;
    PreviewContextSource m_previewContext;
    std::function<void()> m_quit;
    std::function<void()> m_checkForUpdates;
    std::function<void()> m_about;
    std::vector<Item> m_items;
    QHash<QString, QAction*> m_byId;
    QList<QMenu*> m_menus;
};
