// The window as a screen reader reads it over the accessibility bus: one focused control, the one that
// has the keyboard; the chat tabs as a tab list with the shown chat's tab selected; and a name on every
// control the keyboard can reach and on every message row.
#include "FocusWindowFixture.h"
#include "app/KeyboardShortcutsPanel.h"
#include "app/NewWorkspaceSheet.h"
#include "chat/WorkspaceChatView.h"
#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabsBar.h"
#include "platform/AppSettings.h"
#include "preview/FilePreview.h"
#include "preview/folder/FolderGridListView.h"
#include "preview/folder/FolderTableModel.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/FolderViewMode.h"
#include "transcript/MessageRow.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QTableView>

class TestAccessibleWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusedState_onlyOnTheControlWithTheKeyboard_data();
    void focusedState_onlyOnTheControlWithTheKeyboard();
    void chatTabs_areATabListWithTheShownChatSelected();
    void reachableControls_haveNames_data();
    void reachableControls_haveNames();

private:
    // Every shown interface below `root`, depth first.
    static QList<QAccessibleInterface*> shown(QAccessibleInterface* root);
    // How a screen reader would point at `a` in a failure: its role, name and class.
    static QString described(QAccessibleInterface* a);
    static FolderView* shownFolder(const FocusWindowFixture& w);
};

QList<QAccessibleInterface*> TestAccessibleWindow::shown(QAccessibleInterface* root)
{
    QList<QAccessibleInterface*> all;
    QList<QAccessibleInterface*> pending{root};
    while (!pending.isEmpty()) {
        QAccessibleInterface* a = pending.takeLast();
        if (!a || !a->isValid() || a->state().invisible)
            continue;
        all << a;
        for (int i = a->childCount() - 1; i >= 0; --i)
            pending << a->child(i);
    }
    return all;
}

QString TestAccessibleWindow::described(QAccessibleInterface* a)
{
    const QObject* object = a->object();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(qAccessibleRoleString(a->role()), a->text(QAccessible::Name),
             object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"));
}

FolderView* TestAccessibleWindow::shownFolder(const FocusWindowFixture& w)
{
    for (FolderView* folder : w.view()->previewPane()->findChildren<FolderView*>()) {
        if (folder->isVisible() && folder->listingsApplied() > 0)
            return folder;
    }
    return nullptr;
}

void TestAccessibleWindow::focusedState_onlyOnTheControlWithTheKeyboard_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("then");
    QTest::newRow("folder list, then Hide Sidebar") << false << QStringLiteral("Hide Sidebar");
    QTest::newRow("folder grid, then Hide Sidebar") << true << QStringLiteral("Hide Sidebar");
    QTest::newRow("folder list, then the composer") << false << QString();
}

// A folder's list or grid that had the keyboard keeps no focused item once the keyboard has gone on,
// and gets its row back when the keyboard returns.
void TestAccessibleWindow::focusedState_onlyOnTheControlWithTheKeyboard()
{
    QFETCH(bool, grid);
    QFETCH(QString, then);
    FocusWindowFixture w(QStringLiteral("src"));
    FolderViewModes::store(*w.f->settings, grid ? FolderViewMode::grid : FolderViewMode::list);
    QVERIFY(w.open());
    FolderView* folder = nullptr;
    QTRY_VERIFY((folder = shownFolder(w)));
    QAbstractItemView* list = grid ? static_cast<QAbstractItemView*>(folder->gridView())
                                   : static_cast<QAbstractItemView*>(folder->tableView());
    QTRY_VERIFY(list->isVisible());
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(folder->model()->index(1, FolderTableModel::nameColumn));

    QWidget* target = then.isEmpty() ? static_cast<QWidget*>(w.composer()) : w.named(then);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QStringList focused;
    for (QAccessibleInterface* a : shown(QAccessible::queryAccessibleInterface(w.window.get()))) {
        if (a->state().focused)
            focused << described(a);
    }
    QVERIFY2(focused == QStringList{described(QAccessible::queryAccessibleInterface(target))},
             qPrintable(focused.join(QStringLiteral("; "))));

    // Back in the list, the keyboard goes on from the row it left.
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 1);
}

void TestAccessibleWindow::chatTabs_areATabListWithTheShownChatSelected()
{
    FocusWindowFixture w;
    QVERIFY(w.open());
    const QList<ChatTab*> tabs = w.view()->chatPane()->workspaceChat()->tabsBar()->tabs();
    QCOMPARE(tabs.size(), 2);
    const auto selectedTabs = [&tabs] {
        QStringList names;
        for (ChatTab* tab : tabs) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tab);
            if (a->state().selected)
                names << a->text(QAccessible::Name);
        }
        return names;
    };
    QAccessibleInterface* list = nullptr;
    for (ChatTab* tab : tabs) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tab);
        QCOMPARE(a->role(), QAccessible::PageTab);
        QVERIFY(a->state().selectable);
        QVERIFY(a->parent());
        QCOMPARE(a->parent()->role(), QAccessible::PageTabList);
        QVERIFY(a->parent()->indexOfChild(a) >= 0);
        list = a->parent();
    }
    QVERIFY(!list->text(QAccessible::Name).isEmpty());
    const auto tabOf = [&tabs](const QString& chat) -> ChatTab* {
        for (ChatTab* tab : tabs) {
            if (tab->session() && tab->session()->sessionID() == chat)
                return tab;
        }
        return nullptr;
    };
    QCOMPARE(selectedTabs(), QStringList{tabOf(w.replyChat)->accessibleName()});

    // Pressed as a screen reader presses it, the other tab shows its chat and is the selected one.
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(tabOf(w.otherChat));
    QVERIFY(other->actionInterface());
    QVERIFY(other->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(w.currentChat(), std::optional<QString>(w.otherChat));
    QTRY_COMPARE(selectedTabs(), QStringList{tabOf(w.otherChat)->accessibleName()});
}

void TestAccessibleWindow::reachableControls_haveNames_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("the window") << QStringLiteral("window");
    QTest::newRow("the shortcuts panel") << QStringLiteral("shortcuts");
    QTest::newRow("the New Workspace sheet") << QStringLiteral("sheet");
}

// Every control Tab can reach and every message row, in the window and what opens over it. Text that
// only a click focuses (a reply's, to select it) is read as its text.
void TestAccessibleWindow::reachableControls_haveNames()
{
    QFETCH(QString, shown);
    FocusWindowFixture w;
    QVERIFY(w.open());
    QWidget* root = w.window.get();
    if (shown == QLatin1String("shortcuts")) {
        w.view()->setKeyboardShortcutsPresented(true);
        QTRY_VERIFY(w.view()->keyboardShortcutsPanel() && w.view()->keyboardShortcutsPanel()->isVisible());
        root = w.view()->keyboardShortcutsPanel();
    } else if (shown == QLatin1String("sheet")) {
        w.view()->presentNewWorkspaceSheet();
        QTRY_VERIFY(w.view()->newWorkspaceSheet() && w.view()->newWorkspaceSheet()->isVisible());
        root = w.view()->newWorkspaceSheet();
    }
    QStringList unnamed;
    for (QAccessibleInterface* a : TestAccessibleWindow::shown(QAccessible::queryAccessibleInterface(root))) {
        const bool row = qobject_cast<MessageRow*>(a->object()) != nullptr;
        const auto* widget = qobject_cast<const QWidget*>(a->object());
        const bool reachable = widget && (widget->focusPolicy() & Qt::TabFocus);
        if ((reachable || row) && a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << described(a);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestAccessibleWindow)
#include "tst_accessiblewindow.moc"
