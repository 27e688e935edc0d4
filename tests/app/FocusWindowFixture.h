#pragma once

// The main window over one workspace, for following where the keyboard goes: a finished reply with
// a tool call (its "Copy response" and its group's button), a second chat tab, and folders inside
// folders for the preview to open. The window has its menus and every shortcut of the catalogue.
#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/BackgroundTask.h"
#include "platform/DesktopAppearance.h"
#include "platform/DiskLanes.h"
#include "platform/UpdateChecker.h"
#include "support/EventQuiet.h"
#include "theme/AppearanceController.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QTest>
#include <QThreadPool>

struct FocusWindowFixture
{
    // `shown`: what the preview shows, relative to the workspace folder.
    explicit FocusWindowFixture(const QString& shown = QStringLiteral("notes.txt"))
    {
        f = std::make_unique<AppStoresFixture>();
        root = f->makeFolder(QStringLiteral("project"),
                             {QStringLiteral("notes.txt"), QStringLiteral("src/main.cpp"),
                              QStringLiteral("src/lib/util.cpp"), QStringLiteral("src/docs/guide.md")});
        workspace = f->addWorkspace(root);
        otherChat = f->sessions->newSession(workspace)->sessionID();
        ChatSession* reply = f->sessions->newSession(workspace);
        replyChat = reply->sessionID();
        const QString turn = QStringLiteral("turn-1");
        reply->beginTurn(QStringLiteral("Tidy the notes"), turn);
        reply->beginStreaming(turn);
        reply->appendAssistantDelta(QStringLiteral("Looking at the notes."), turn);
        reply->applyToolCall(QStringLiteral("call-1"), QStringLiteral("bash"), QStringLiteral("{}"),
                             QStringLiteral("running"), std::nullopt, turn);
        reply->applyToolResult(QStringLiteral("call-1"), QStringLiteral("bash"), QStringLiteral("done"),
                               QStringLiteral("completed"), std::nullopt, turn);
        reply->appendAssistantDelta(QStringLiteral("The notes are tidy."), turn);
        reply->finishTurn(turn);
        f->sessions->selectSession(replyChat, workspace);
        f->navigation->setSelection(
            WorkspaceNode{workspace.id, QUrl::fromLocalFile(root + QLatin1Char('/') + shown)});
        // No session bus in these tests: the desktop counts as light.
        desktop = std::make_unique<DesktopAppearance>(QDBusConnection(QStringLiteral("none")), 0);
        appearance = std::make_unique<AppearanceController>(*f->settings, *desktop);
        updater = std::make_unique<UpdateChecker>(QString(), QStringLiteral("0.1.0"));
    }

    ~FocusWindowFixture()
    {
        window.reset();
        updater.reset();
        appearance.reset();
        desktop.reset();
        f.reset();
        // File reads still under way end here, not while the application goes down.
        BackgroundTask::diskPool()->waitForDone();
        DiskLanes::waitForEveryLane();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    // Shows the window and waits until the chat and the preview are there.
    bool open()
    {
        window = std::make_unique<MainWindow>(f->stores(), *appearance, *updater);
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        const bool ready = QTest::qWaitFor([this] {
            return view()->chatPane() && view()->chatPane()->composer() && view()->previewPane() &&
                   view()->sidebarPane();
        });
        // The transcript settles at its end: its scroll, layout passes and posted calls run out.
        TestSupport::settle();
        return ready;
    }

    ContentView* view() const { return window->contentView(); }
    ComposerEdit* composer() const { return view()->chatPane()->composer(); }
    std::optional<QString> currentChat() const { return f->sessions->currentSessionID(workspace); }

    // What a screen reader says for a control: its accessible name, else its class.
    static QString spoken(const QWidget* w)
    {
        if (!w)
            return QStringLiteral("(nothing)");
        const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
        const QString name = a ? a->text(QAccessible::Name) : QString();
        return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
    }

    // The shown control of the window that a screen reader names `name`.
    QWidget* named(const QString& name) const
    {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && spoken(w) == name)
                return w;
        }
        return nullptr;
    }

    std::unique_ptr<AppStoresFixture> f;
    std::unique_ptr<DesktopAppearance> desktop;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<UpdateChecker> updater;
    std::unique_ptr<MainWindow> window;
    Workspace workspace;
    QString root;
    QString otherChat;
    QString replyChat;
};
