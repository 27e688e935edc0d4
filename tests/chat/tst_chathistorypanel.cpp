/*
 * Tests the recent-chats panel for one workspace: how entries split into Today, Yesterday and
 * Earlier, the loading and empty texts, row content and reuse, choosing a row, dismissing with
 * Escape, and deleting a saved chat from a row's menu. The Panel helper owns the stores fixture
 * and a workspace. It builds a ChatHistoryPanel whose callbacks record chosen session ids and
 * count dismissals, with its clock pinned to fixedNow. Some tests hand entries straight to the
 * session store with setHistory. Others write transcript files, show the panel so it lists them
 * itself, and wait with QTRY until that load ends.
 */
#include "../app/AppStoresFixture.h"

#include "chat/ChatHistoryGroups.h"
#include "chat/ChatHistoryPanel.h"
#include "chat/ChatHistoryRow.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/TranscriptReader.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

// Noon on a fixed day, local time, so the day split never depends on when the test runs.
const QDateTime fixedNow(QDate(2026, 6, 15), QTime(12, 0));

// The url points at a path that is not expected to exist, so these entries only exercise display;
// the title is "Chat " followed by the id.
ChatHistoryEntry entry(const QString& id, const QDateTime& modifiedAt, std::optional<QString> preview = {})
{
    ChatHistoryEntry e;
    e.sessionID = id;
    e.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/%1.jsonl").arg(id));
    e.modifiedAt = modifiedAt;
    e.title = QStringLiteral("Chat %1").arg(id);
    e.preview = std::move(preview);
    return e;
}

QStringList idsOf(const QList<ChatHistoryEntry>& entries)
{
    QStringList ids;
    for (const ChatHistoryEntry& e : entries)
        ids << e.sessionID;
    return ids;
}

struct Panel
{
    Panel()
    {
        workspace = f.addWorkspace(f.makeFolder(QStringLiteral("alpha")));
        // The clock callback returns fixedNow, so texts like "5 min ago" do not depend on when the
        // test runs.
        panel = std::make_unique<ChatHistoryPanel>(
            f.stores(), workspace, [this](const ChatHistoryEntry& e) { selected << e.sessionID; },
            [this] { ++dismissed; }, [] { return fixedNow; });
    }

    void writeTranscript(const QString& id, const QByteArray& body)
    {
        const QString path = *TranscriptReader::transcriptPath(workspace, id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failing QVERIFY only returns from this helper; the calling test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    // Declared before the panel, so it is destroyed after the panel that was given its stores.
    AppStoresFixture f;
    Workspace workspace;
    std::unique_ptr<ChatHistoryPanel> panel;
    QStringList selected;
    int dismissed = 0;
};

} // namespace

Q_DECLARE_METATYPE(QList<ChatHistoryEntry>)

// The recent-chats panel: loading and empty states, the day sections, rows, choosing and deleting.
class TestChatHistoryPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groups_data()
    {
        QTest::addColumn<QList<ChatHistoryEntry>>("entries");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<QStringList>>("ids");
        // One hour before noon is still today; group() is given fixedNow's date as the current
        // day.
        const QDateTime today = fixedNow.addSecs(-3600);
        const QDateTime yesterday = fixedNow.addDays(-1);
        const QDateTime threeDaysAgo = fixedNow.addDays(-3);
        QTest::newRow("today and three days ago")
            << QList{entry("a", today), entry("b", threeDaysAgo)} << QStringList{"Today", "Earlier"}
            << QList<QStringList>{{"a"}, {"b"}};
        // Entries keep the order they came in within each section; distantPast() lands in Earlier
        // with the three-day-old entry.
        QTest::newRow("all three, order kept")
            << QList{entry("a", today), entry("b", today.addSecs(-60)), entry("c", yesterday),
                     entry("d", threeDaysAgo), entry("e", ChatHistoryEntry::distantPast())}
            << QStringList{"Today", "Yesterday", "Earlier"} << QList<QStringList>{{"a", "b"}, {"c"}, {"d", "e"}};
        // The day split is by calendar date: 00:00:01 counts as today and 23:59:59 the night
        // before as yesterday.
        QTest::newRow("just after midnight is today")
            << QList{entry("a", QDateTime(fixedNow.date(), QTime(0, 0, 1))),
                     entry("b", QDateTime(fixedNow.date().addDays(-1), QTime(23, 59, 59)))}
            << QStringList{"Today", "Yesterday"} << QList<QStringList>{{"a"}, {"b"}};
        QTest::newRow("distant past only") << QList{entry("x", ChatHistoryEntry::distantPast())}
                                           << QStringList{"Earlier"} << QList<QStringList>{{"x"}};
        // No entries give no sections at all, not empty ones.
        QTest::newRow("none") << QList<ChatHistoryEntry>{} << QStringList{} << QList<QStringList>{};
    }
    void groups()
    {
        QFETCH(QList<ChatHistoryEntry>, entries);
        QFETCH(QStringList, labels);
        QFETCH(QList<QStringList>, ids);
        const QList<ChatHistoryGroup> groups = ChatHistoryGroups::group(entries, fixedNow.date());
        QStringList gotLabels;
        QList<QStringList> gotIDs;
        for (const ChatHistoryGroup& g : groups) {
            gotLabels << g.label;
            gotIDs << idsOf(g.entries);
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotIDs, ids);
    }

    void loadingThenEmpty()
    {
        Panel p;
        // Before it is shown the panel has started no load, so it shows the Loading text instead
        // of a list.
        QVERIFY(!p.panel->showsList());
        QCOMPARE(p.panel->emptyText(), QStringLiteral("Loading…"));
        p.panel->show();
        // Showing the panel starts the listing; the new folder holds no transcripts, so once
        // loaded the empty text changes.
        QTRY_VERIFY(p.f.sessions->loadedHistoryWorkspaces().contains(p.workspace.id));
        QCOMPARE(p.panel->emptyText(), QStringLiteral("No past chats yet."));
    }

    void listShowsSectionsInUpperCaseAndRows()
    {
        Panel p;
        // 300 seconds before fixedNow is shown as "5 min ago"; the second entry's preview is
        // present but empty.
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow.addSecs(-300), QStringLiteral("Reply")),
                                                  entry("b", fixedNow.addDays(-3), QString())});
        QVERIFY(p.panel->showsList());
        QCOMPARE(p.panel->sectionLabels(), (QStringList{"TODAY", "EARLIER"}));
        QCOMPARE(p.panel->rows().size(), 2);
        ChatHistoryRow* first = p.panel->rows().at(0);
        QCOMPARE(first->relativeDate(), QStringLiteral("5 min ago"));
        QVERIFY(first->showsPreview());
        // An empty preview shows the title line only.
        ChatHistoryRow* second = p.panel->rows().at(1);
        QCOMPARE(second->relativeDate(), QStringLiteral("3 days ago"));
        QVERIFY(!second->showsPreview());
        // The preview line takes height, so the row without one is shorter at the same width.
        QVERIFY(second->heightForWidth(380) < first->heightForWidth(380));
    }

    void longPreview_wrapsToTwoLinesCutAtTheEnd()
    {
        Panel p;
        // Sixty words cannot fit in two lines at width 300, so the second line must end with the
        // ellipsis character.
        const QString longText = QStringLiteral("word ").repeated(60).trimmed();
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow, longText)});
        const QStringList lines = p.panel->rows().first()->previewLines(300);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
    }

    void rowsAreReusedAcrossLoads()
    {
        Panel p;
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow), entry("b", fixedNow)});
        ChatHistoryRow* b = p.panel->rows().at(1);
        p.f.sessions->setHistory(p.workspace.id, {entry("c", fixedNow), entry("b", fixedNow), entry("a", fixedNow)});
        // The row for "b" is the same widget after the reload and is still at index 1, while a new
        // row for "c" takes index 0.
        QCOMPARE(p.panel->rows().at(1), b);
        QCOMPARE(p.panel->rows().at(0)->entry().sessionID, QStringLiteral("c"));
    }

    void clickingRow_selectsOnly()
    {
        Panel p;
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow)});
        p.panel->rows().first()->click();
        QCOMPARE(p.selected, QStringList{"a"});
        QCOMPARE(p.dismissed, 0);
    }

    void escape_dismisses()
    {
        Panel p;
        QTest::keyClick(p.panel.get(), Qt::Key_Escape);
        QCOMPARE(p.dismissed, 1);
        QVERIFY(p.selected.isEmpty());
    }

    // The listing is taken again on each showing, so a transcript written while hidden appears the
    // next time the panel opens, titled from its first user message.
    void newChatWrittenShowsOnNextOpening()
    {
        Panel p;
        p.panel->show();
        QTRY_VERIFY(p.f.sessions->loadedHistoryWorkspaces().contains(p.workspace.id));
        p.panel->hide();
        p.writeTranscript(QStringLiteral("fresh"), R"({"type":"user","message":{"content":"hello there"}})" "\n");
        p.panel->show();
        QTRY_COMPARE(p.panel->rows().size(), 1);
        QCOMPARE(p.panel->rows().first()->entry().title, QStringLiteral("hello there"));
    }

    void deletingChatOfOpenTab_closesTabAndRelists()
    {
        Panel p;
        p.writeTranscript(QStringLiteral("saved"), R"({"type":"user","message":{"content":"keep me"}})" "\n");
        p.panel->show();
        QTRY_COMPARE(p.panel->rows().size(), 1);
        // Opening the saved chat makes it the workspace's only tab, so deleting it must close that
        // tab.
        p.f.sessions->openSession(QStringLiteral("saved"), p.workspace, {});
        QCOMPARE(p.f.sessions->sessions(p.workspace.id).size(), 1);

        // The returned menu is owned by the caller; QScopedPointer deletes it at the end of the
        // test.
        QScopedPointer<QMenu> menu(p.panel->rows().first()->createContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete chat"));
        menu->actions().first()->trigger();

        // The row goes at once, the tab closes, and the only tab left is a new empty chat.
        QVERIFY(p.panel->rows().isEmpty());
        const QList<ChatSession*> tabs = p.f.sessions->sessions(p.workspace.id);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(tabs.first()->sessionID() != QStringLiteral("saved"));
        // The delete also removes the transcript file from disk, not just the row.
        QVERIFY(!QFile::exists(*TranscriptReader::transcriptPath(p.workspace, QStringLiteral("saved"))));
        // The listing that follows finds nothing either.
        QTRY_VERIFY(p.f.sessions->loadingHistoryWorkspaces().isEmpty());
        QCOMPARE(p.panel->emptyText(), QStringLiteral("No past chats yet."));
    }
};

QTEST_MAIN(TestChatHistoryPanel)
#include "tst_chathistorypanel.moc"
