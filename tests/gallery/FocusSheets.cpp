// The keyboard focus ring on the window's controls, as Tab leaves it: the composer box, the sidebar
// tree's row, a chat tab, the tab bar's and the tool card's buttons, the model and stop buttons, the
// preview header, and on the settings screen a key field and the chosen segment of a picker.
#include "../app/AppStoresFixture.h"
#include "../support/EventQuiet.h"
#include "Gallery.h"

#include "app/ContentView.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabsBar.h"
#include "engine/ChatSession.h"
#include "preview/FilePreview.h"
#include "preview/PreviewEditController.h"
#include "settings/ModelsSection.h"
#include "settings/ProviderKeyRow.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "theme/FocusRing.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Searches the descendants of `root` in findChildren order and returns the first visible one whose
// accessible name equals `name`. It returns nullptr when nothing matches, and shot() then leaves
// that picture out.
QWidget* named(QWidget* root, const QString& name)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (w->isVisible() && a && a->text(QAccessible::Name) == name)
            return w;
    }
    return nullptr;
}

// Focuses `target` as Tab would and saves `area` around it.
void shot(QWidget* target, QWidget* area, const QString& name)
{
    if (!target || !area)
        return;
    // Focus comes first, with the Tab reason; then keyboard mode is switched on. The event pass
    // lets both reach the controls before the area is rendered at a device pixel ratio of 1.5.
    target->setFocus(Qt::TabFocusReason);
    FocusRing::setKeyboardMode(true);
    QCoreApplication::processEvents();
    Gallery::save(area, QStringLiteral("focus_") + name, 1.5);
}

// Before the window is built, the fixture gets a workspace with two files and a session mid-turn,
// with a streamed reply and a bash tool call awaiting approval. notes.txt is selected, so the
// window opens on that state.
Gallery::Sheet focusRings([] {
    AppStoresFixture f;
    const QString root = f.makeFolder(QStringLiteral("project"),
                                      {QStringLiteral("notes.txt"), QStringLiteral("src/main.cpp")});
    const Workspace w = f.addWorkspace(root);
    ChatSession* session = f.sessions->ensureCurrentSession(w);
    session->beginTurn(QStringLiteral("Tidy the notes"), QStringLiteral("turn-1"));
    session->beginStreaming();
    session->appendAssistantDelta(QStringLiteral("Looking at the notes first."));
    session->applyToolCall(QStringLiteral("call-1"), QStringLiteral("bash"), QStringLiteral("{}"),
                           QStringLiteral("awaiting_approval"));
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/notes.txt"))});

    // The wait lasts until the preview's edit controller can toggle edit mode, or until 5 s pass.
    // Only after that is the preview's Edit button looked up.
    ContentView view(f.stores());
    view.resize(1500, 820);
    view.show();
    view.activateWindow();
    (void)QTest::qWaitForWindowActive(&view);
    (void)QTest::qWaitFor(
        [&] { return view.previewPane() && view.previewPane()->editController().canToggleEditMode(); }, 5000);
    TestSupport::settle();

    SidebarView* sidebar = view.sidebarPane();
    ChatView* chat = view.chatPane();
    WorkspaceChatView* workspaceChat = chat->findChild<WorkspaceChatView*>();
    // The composer's grandparent is the area saved for the composer, Stop and model pictures.
    QWidget* composerArea = chat->composer()->parentWidget()->parentWidget();
    shot(chat->composer(), composerArea, QStringLiteral("composer"));
    shot(named(composerArea, QStringLiteral("Stop")), composerArea, QStringLiteral("stop"));
    shot(chat->findChild<QWidget*>(QStringLiteral("modelPickerButton")), composerArea,
         QStringLiteral("model"));
    shot(sidebar->tree(), sidebar, QStringLiteral("tree"));
    shot(named(sidebar, QStringLiteral("Workspace Actions")), sidebar, QStringLiteral("sidebar_plus"));
    // The tab bar belongs to the workspace chat view; when there is none, the tab, new chat and
    // Allow pictures are left out.
    if (workspaceChat) {
        ChatTabsBar* bar = workspaceChat->tabsBar();
        if (!bar->tabs().isEmpty())
            shot(bar->tabs().first(), bar, QStringLiteral("tab"));
        shot(named(bar, QStringLiteral("New chat")), bar, QStringLiteral("new_chat"));
        QWidget* allow = named(chat, QStringLiteral("Allow"));
        // The Allow button's grandparent frames its picture; when Allow is missing, the null area
        // makes shot() return.
        shot(allow, allow ? allow->parentWidget()->parentWidget() : nullptr, QStringLiteral("allow"));
    }
    FilePreview* preview = view.previewPane();
    shot(named(preview, QStringLiteral("Edit")), preview, QStringLiteral("preview_edit"));

    // An event pass follows each step, so the settings screen is up and bring-your-own-key mode is
    // applied before the models section is searched.
    view.showSettings();
    QCoreApplication::processEvents();
    f.modelAccess->selectMode(ModelAccessMode::bringYourOwnKey);
    QCoreApplication::processEvents();
    if (ModelsSection* models = view.findChild<ModelsSection*>()) {
        shot(models->anthropicRow()->field(), models, QStringLiteral("key_field"));
        SegmentedPicker* picker = models->accessPicker();
        // The button at the picker's current index is the chosen segment.
        shot(picker->button(picker->currentIndex()), models, QStringLiteral("picker"));
    }
    // Keyboard mode is set through a static call, so it stays on across later shots and sheets
    // until this call turns it off.
    FocusRing::setKeyboardMode(false);
});

} // namespace
