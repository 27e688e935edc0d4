#include "../ChatFixture.h"

#include "chat/EscapeKeyMonitor.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/palette/PaletteController.h"
#include "chat/palette/PalettePanel.h"
#include "chat/palette/PaletteRow.h"
#include "chat/palette/SkillsComposerPalette.h"
#include "components/ViewFlag.h"
#include "platform/StandardPath.h"

#include <QListView>
#include <QTest>

namespace {

// A workspace chat with the real skills palette over an engine that answers at once.
struct PaletteChat
{
    PaletteChat()
    {
        workspace = f.addWorkspace(f.makeFolder(QStringLiteral("alpha")));
        f.apiKeys->setAnthropicAPIKey(QStringLiteral("sk-ant-test"));
        f.modelAccess->setMode(ModelAccessMode::bringYourOwnKey);
        view = std::make_unique<WorkspaceChatView>(workspace, f.stores(), resizing, link);
        auto owned = std::make_unique<SkillsComposerPalette>(
            [this](const QString& cwd, QObject*, SkillsPaletteSource::SkillsCallback callback) {
                listed.append(cwd);
                callback(QList<SkillSummary>{{QStringLiteral("review"), QStringLiteral("Review a change")},
                                             {QStringLiteral("reverse"), QString()},
                                             {QStringLiteral("summarize"), QStringLiteral("Sum it up")}});
            });
        palette = owned.get();
        view->setPalette(std::move(owned));
        view->resize(800, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->focusComposer();
    }

    ComposerEdit* edit() const { return view->composer(); }
    PalettePanel* panel() const { return view->findChild<PalettePanel*>(); }

    AppStoresFixture f;
    ViewFlag resizing;
    RecordingEngineLink link;
    Workspace workspace;
    std::unique_ptr<WorkspaceChatView> view;
    SkillsComposerPalette* palette = nullptr;
    QStringList listed;
};

} // namespace

class TestComposerPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingOpensTheRankedList_returnAccepts();
    void arrowsTabAndClick();
    void escapeClosesThePaletteBeforeAnythingElse();
    void oneMonitorPerChat();
};

void TestComposerPalette::typingOpensTheRankedList_returnAccepts()
{
    PaletteChat chat;
    QTest::keyClicks(chat.edit(), QStringLiteral("please /rev"));
    QVERIFY(chat.palette->isOpen());
    QVERIFY(chat.panel()->isVisible());
    QCOMPARE(chat.listed.first(), StandardPath::ofUrl(chat.workspace.url));
    const PaletteOpenState state = *chat.palette->controller().state();
    QCOMPARE(state.entries.size(), 2);
    QCOMPARE(state.entries.at(0).label, QStringLiteral("reverse"));
    QCOMPARE(state.entries.at(1).label, QStringLiteral("review"));

    QTest::keyClick(chat.edit(), Qt::Key_Return);
    QCOMPARE(chat.edit()->toPlainText(), QStringLiteral("please /reverse "));
    QVERIFY(!chat.palette->isOpen());
    QVERIFY(!chat.panel()->isVisible());
    QVERIFY(chat.link.sent.isEmpty()); // accepting never sends
    QCOMPARE(chat.edit()->textCursor().position(), chat.edit()->toPlainText().size());
}

void TestComposerPalette::arrowsTabAndClick()
{
    PaletteChat chat;
    QTest::keyClicks(chat.edit(), QStringLiteral("/"));
    QCOMPARE(chat.palette->controller().state()->entries.size(), 3);
    QTest::keyClick(chat.edit(), Qt::Key_Up); // wraps to the last
    QCOMPARE(chat.palette->controller().state()->selectedIndex, 2);
    QTest::keyClick(chat.edit(), Qt::Key_Tab);
    QCOMPARE(chat.edit()->toPlainText(), QStringLiteral("/summarize "));
    QVERIFY(chat.edit()->hasFocus());

    QTest::keyClicks(chat.edit(), QStringLiteral("/re"));
    QVERIFY(chat.palette->isOpen());
    QListView* list = chat.panel()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(100, PaletteRow::rowHeight + 8));
    QCOMPARE(chat.edit()->toPlainText(), QStringLiteral("/summarize /review "));
    QVERIFY(chat.edit()->hasFocus()); // the click took no focus from the composer
}

void TestComposerPalette::escapeClosesThePaletteBeforeAnythingElse()
{
    PaletteChat chat;
    QTest::keyClicks(chat.edit(), QStringLiteral("/"));
    QVERIFY(chat.palette->isOpen());
    chat.view->toggleModelPicker();
    QVERIFY(chat.view->state().isModelPickerOpen());
    QTest::keyClick(chat.edit(), Qt::Key_Escape);
    QVERIFY(!chat.palette->isOpen());
    QVERIFY(chat.view->state().isModelPickerOpen());
    QTest::keyClick(chat.edit(), Qt::Key_Escape);
    QVERIFY(!chat.view->state().isModelPickerOpen());
    QTest::keyClick(chat.edit(), Qt::Key_Escape); // nothing left: passes on harmlessly
    QCOMPARE(chat.edit()->toPlainText(), QStringLiteral("/"));
}

void TestComposerPalette::oneMonitorPerChat()
{
    const int before = EscapeKeyMonitor::installedCount();
    {
        PaletteChat chat;
        QCOMPARE(EscapeKeyMonitor::installedCount(), before + 1);
        chat.view.reset();
        QCOMPARE(EscapeKeyMonitor::installedCount(), before);
        PaletteChat again;
        QCOMPARE(EscapeKeyMonitor::installedCount(), before + 1);
    }
    QCOMPARE(EscapeKeyMonitor::installedCount(), before);
}

QTEST_MAIN(TestComposerPalette)
#include "tst_composerpalette.moc"
