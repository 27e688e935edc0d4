/*
 * Exercises the sidebar, settings page, settings popover, file preview and field styling against a
 * fresh AppStoresFixture per test. It checks the callbacks each view invokes and the shared state
 * it changes. init builds the fixture and a ViewFlag passed by reference into every view. record
 * hands out closures that log their name into m_calls, so one QStringList comparison checks both
 * which actions fired and in what order. The views are locals, so they are destroyed before
 * cleanup resets the shared objects.
 */
#include "AppStoresFixture.h"
#include "theme/AppPalette.h"
#include "components/EngineStatusBadge.h"
#include "theme/FieldStyle.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "components/OverlayMenuRow.h"
#include "platform/SettingsKeys.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTextDocument>
#include <QTreeWidget>

// The stand-in panes: the callbacks and bindings the root window relies on.
class TestPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sidebar_choosingARowSelectsItAndActivatesSidebar();
    void sidebar_menuAndSettingsButton();
    void sidebar_rowToolTipShowsPathAsWritten();
    void settings_backButtonOnlyWithBackAction();
    void popover_rowsCloseItFirst();
    void preview_publishesNoEditsAndFollowsEngine();
    void fieldStyle_followsAppearanceChange();

private:
    std::unique_ptr<AppStoresFixture> m_f;
    // Each view keeps a reference to this flag, so it must outlive every view a test creates.
    std::unique_ptr<ViewFlag> m_resizing;
    QStringList m_calls;
    // The returned closure captures this; it must not be called after the test object is gone.
    std::function<void()> record(const QString& name)
    {
        return [this, name] { m_calls << name; };
    }
};

void TestPanes::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_calls.clear();
}

void TestPanes::cleanup()
{
    // Resets in reverse order of creation, the flag before the fixture.
    m_resizing.reset();
    m_f.reset();
}

void TestPanes::sidebar_choosingARowSelectsItAndActivatesSidebar()
{
    const QString root = m_f->makeFolder(QStringLiteral("w"), {QStringLiteral("src/main.cpp")});
    const Workspace w = m_f->addWorkspace(root);
    ViewFlag popover;
    // The empty braces give the sidebar no app actions; this test only uses the tree.
    SidebarView sidebar(popover, {}, m_f->stores(), *m_resizing);
    sidebar.resize(280, 600);
    sidebar.show();
    QTreeWidget* tree = sidebar.tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    top->setExpanded(true);
    // Expanding the row is enough to record the workspace root as an expanded folder ID.
    QVERIFY(sidebar.expandedFolderIDs().contains(root));
    QTreeWidgetItem* src = top->child(0);
    QCOMPARE(src->text(0), QStringLiteral("src"));

    m_f->navigation->setActivePane(ActivePane::chat);
    // The active pane is set to chat first, so the later check shows that the click itself moved
    // focus to the sidebar.
    emit tree->itemClicked(src, 0);
    QCOMPARE(m_f->navigation->activePane(), ActivePane::sidebar);
    QCOMPARE(m_f->navigation->selection()->id(), root + QStringLiteral("/src"));
    QCOMPARE(m_f->navigation->selection()->workspaceID, w.id);

    // A selection made elsewhere shows in the tree, its folders filled in on the way.
    m_f->navigation->setSelection(
        WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/src/main.cpp"))});
    // main.cpp sits inside src, so the tree must expand src before a current item can exist.
    QVERIFY(tree->currentItem());
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("main.cpp"));
    QCOMPARE(m_f->navigation->activePane(), ActivePane::sidebar);
}

void TestPanes::sidebar_rowToolTipShowsPathAsWritten()
{
    // The name looks like HTML on purpose: if the tooltip were passed through as rich text, the
    // tags would vanish and the entities would decode.
    const QString name = QStringLiteral("<b>bold<b> &lt;x&gt;.txt");
    const QString root = m_f->makeFolder(QStringLiteral("w"), {name});
    m_f->addWorkspace(root);
    ViewFlag popover;
    SidebarView sidebar(popover, {}, m_f->stores(), *m_resizing);
    QTreeWidgetItem* top = sidebar.tree()->topLevelItem(0);
    top->setExpanded(true);
    QTreeWidgetItem* file = top->child(0);
    QVERIFY(file);
    QCOMPARE(file->text(0), name);
    const QString shown = file->toolTip(0);
    QTextDocument rendered;
    // Renders the tooltip as Qt would, rich or plain, so the check compares what the user would
    // read rather than the raw string.
    if (Qt::mightBeRichText(shown))
        rendered.setHtml(shown);
    else
        rendered.setPlainText(shown);
    QCOMPARE(rendered.toPlainText(), root + QLatin1Char('/') + name);
}

void TestPanes::sidebar_menuAndSettingsButton()
{
    ViewFlag popover;
    // The actions are positional; the fourth slot is left empty, and the settings action is wired
    // but never asserted.
    SidebarView sidebar(
        popover, AppActions{record("toggle"), record("new"), record("open"), {}, record("settings")},
        m_f->stores(), *m_resizing);
    const QList<QAction*> actions = sidebar.actionsButton()->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("New Workspace..."));
    QCOMPARE(actions[1]->text(), QStringLiteral("Open Workspace..."));
    actions[0]->trigger();
    actions[1]->trigger();
    sidebar.findChild<SidebarToggleButton*>()->click();
    // The menu entries and the toggle button must fire in the order they were used.
    QCOMPARE(m_calls, (QStringList{"new", "open", "toggle"}));
    // The settings button flips the shared popover flag, so two clicks open and then close it.
    sidebar.settingsButton()->click();
    QVERIFY(popover.value());
    sidebar.settingsButton()->click();
    QVERIFY(!popover.value());
}

void TestPanes::settings_backButtonOnlyWithBackAction()
{
    // Passing std::nullopt for the back action means no back button is built at all, not just a
    // hidden one.
    SettingsView without(std::nullopt, m_f->stores());
    QCOMPARE(without.backButton(), nullptr);
    SettingsView with(record("back"), m_f->stores());
    QVERIFY(with.backButton());
    QCOMPARE(with.backButton()->text(), QStringLiteral("Back to app"));
    with.backButton()->click();
    QCOMPARE(m_calls, QStringList{"back"});

    // "Restart" is a stop followed by a start.
    QList<SidecarState> states;
    // Connecting with the view as context object ties the lambda's lifetime to the view.
    connect(m_f->sidecar.get(), &SidecarController::stateChanged, &with,
            [&] { states << m_f->sidecar->state(); });
    with.restartButton()->click();
    QVERIFY(!states.isEmpty());
    // The first recorded state is starting; the restart's states are only checked from there.
    QVERIFY(states.first().isStarting());
    QCOMPARE(with.statusBadge()->state(), m_f->sidecar->state());
}

void TestPanes::popover_rowsCloseItFirst()
{
    ViewFlag open(true);
    bool openWhenSettingsShown = true;
    // The callback samples the flag when settings are shown, so it reveals whether the popover had
    // closed first.
    SidebarSettingsPopover popover(
        open, [&] { openWhenSettingsShown = open.value(); }, m_f->stores());
    // Without a hosted sign-in, the account row is a muted status line that does nothing.
    QCOMPARE(popover.accountRow()->title(), QStringLiteral("Sign-in unavailable"));
    QVERIFY(popover.accountRow()->isMuted());
    QVERIFY(!popover.accountRow()->isInteractive());
    emit popover.accountRow()->clicked();
    QVERIFY(open.value());

    // The settings row closes the popover before running the callback, so the sampled value is
    // already false.
    emit popover.settingsRow()->clicked();
    QVERIFY(!open.value());
    QVERIFY(!openWhenSettingsShown);
}

void TestPanes::preview_publishesNoEditsAndFollowsEngine()
{
    FilePreview preview(m_f->stores(), *m_resizing);
    const KavriPreviewCommandContext c = preview.commandContext();
    QVERIFY(!c.isEditing);
    QVERIFY(!c.canToggleEditMode);
    QVERIFY(!c.canSave);
    QCOMPARE(preview.statusBadge()->state(), SidecarState::stopped());
    m_f->sidecar->start(); // no engine here: it fails
    // The failure arrives asynchronously, so QTRY polls the event loop until the sidecar reports
    // it.
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    QCOMPARE(preview.statusBadge()->state(), m_f->sidecar->state());
    QCOMPARE(preview.titleLabel()->text(), QStringLiteral("Nothing selected"));
}

void TestPanes::fieldStyle_followsAppearanceChange()
{
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QWidget window;
    auto* field = new QLineEdit(&window);
    FieldStyle::install(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto rgba = [](const QColor& c) {
        // Only the red, green and blue part is matched, leaving out the alpha the style sheet
        // writes after them.
        return QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    QVERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
    QApplication::setPalette(AppPalette::applicationPalette(true));
    // The style sheet follows the palette change later than setPalette returns, so the check polls
    // instead of reading at once.
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().dark())));
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
}

QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
