#include "../../app/AppStoresFixture.h"

#include "chat/history/ChatHistoryGroups.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryListModel.h"
#include "chat/history/ChatHistoryPanel.h"
#include "chat/history/ChatHistoryRow.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/TranscriptReader.h"

#include <QDir>
#include <QFile>
#include <QHoverEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {

// Noon on a fixed day, local time, so the day split never depends on when the test runs.
const QDateTime fixedNow(QDate(2026, 6, 15), QTime(12, 0));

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
        panel = std::make_unique<ChatHistoryPanel>(
            f.stores(), workspace, [this](const ChatHistoryEntry& e) { selected << e.sessionID; },
            [this] { ++dismissed; }, [] { return fixedNow; });
    }

    void writeTranscript(const QString& id, const QByteArray& body)
    {
        const QString path = *TranscriptReader::transcriptPath(workspace, id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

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
        const QDateTime today = fixedNow.addSecs(-3600);
        const QDateTime yesterday = fixedNow.addDays(-1);
        const QDateTime threeDaysAgo = fixedNow.addDays(-3);
        QTest::newRow("today and three days ago")
            << QList{entry("a", today), entry("b", threeDaysAgo)} << QStringList{"Today", "Earlier"}
            << QList<QStringList>{{"a"}, {"b"}};
        QTest::newRow("all three, order kept")
            << QList{entry("a", today), entry("b", today.addSecs(-60)), entry("c", yesterday),
                     entry("d", threeDaysAgo), entry("e", ChatHistoryEntry::distantPast())}
            << QStringList{"Today", "Yesterday", "Earlier"}
            << QList<QStringList>{{"a", "b"}, {"c"}, {"d", "e"}};
        QTest::newRow("just after midnight is today")
            << QList{entry("a", QDateTime(fixedNow.date(), QTime(0, 0, 1))),
                     entry("b", QDateTime(fixedNow.date().addDays(-1), QTime(23, 59, 59)))}
            << QStringList{"Today", "Yesterday"} << QList<QStringList>{{"a"}, {"b"}};
        QTest::newRow("distant past only") << QList{entry("x", ChatHistoryEntry::distantPast())}
                                           << QStringList{"Earlier"} << QList<QStringList>{{"x"}};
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
        // The card keeps its size whatever it shows.
        QCOMPARE(p.panel->sizeHint(), QSize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight));
        QVERIFY(!p.panel->showsList());
        QCOMPARE(p.panel->emptyText(), QStringLiteral("Loading…"));
        p.panel->show();
        QTRY_VERIFY(p.f.sessions->loadedHistoryWorkspaces().contains(p.workspace.id));
        QCOMPARE(p.panel->emptyText(), QStringLiteral("No past chats yet."));
    }

    void listShowsSectionsInUpperCaseAndRows()
    {
        Panel p;
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow.addSecs(-300), QStringLiteral("Reply")),
                                                  entry("b", fixedNow.addDays(-3), QString())});
        QVERIFY(p.panel->showsList());
        QCOMPARE(p.panel->sizeHint(), QSize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight));
        QCOMPARE(p.panel->sectionLabels(), (QStringList{"TODAY", "EARLIER"}));
        QCOMPARE(idsOf(p.panel->entries()), (QStringList{"a", "b"}));
        const ChatHistoryListModel& model = *p.panel->list()->historyModel();
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(model.isSection(0));
        QCOMPARE(model.item(1).relativeDate(), QStringLiteral("5 min ago"));
        QVERIFY(ChatHistoryRow::showsPreview(model.item(1).entry));
        QVERIFY(model.isSection(2));
        // An empty preview shows the title line only.
        QCOMPARE(model.item(3).relativeDate(), QStringLiteral("3 days ago"));
        QVERIFY(!ChatHistoryRow::showsPreview(model.item(3).entry));
        QVERIFY(ChatHistoryRow::heightForWidth(model.item(3).entry, 380) <
                ChatHistoryRow::heightForWidth(model.item(1).entry, 380));
    }

    void previewLines_data()
    {
        QTest::addColumn<QString>("preview");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << QStringLiteral("Sure.") << 1;
        QTest::newRow("line breaks fold into spaces") << QStringLiteral("Done.\n\nThe build   passes.") << 1;
        QTest::newRow("long wraps to two, cut at the end")
            << QStringLiteral("word ").repeated(60).trimmed() << 2;
        QTest::newRow("one long word") << QStringLiteral("x").repeated(300) << 2;
        QTest::newRow("only spaces") << QStringLiteral("  \n ") << 0;
    }
    void previewLines()
    {
        QFETCH(QString, preview);
        QFETCH(int, lines);
        const ChatHistoryEntry e = entry("a", fixedNow, preview);
        const int width = 300;
        const QStringList painted = ChatHistoryRow::previewLines(e, width - 2 * ChatHistoryRow::sidePadding);
        QCOMPARE(painted.size(), lines);
        for (const QString& line : painted)
            QVERIFY(!line.contains(QLatin1Char('\n')));
        if (lines == 2)
            QVERIFY(painted.last().endsWith(QChar(0x2026)));
        // The height the list reserves without laying the text out matches what is painted.
        const ChatHistoryEntry titleOnly = entry("b", fixedNow);
        const int previewLine = QFontMetrics(ChatHistoryRow::previewFont()).lineSpacing();
        QCOMPARE(ChatHistoryRow::heightForWidth(e, width) - ChatHistoryRow::heightForWidth(titleOnly, width),
                 lines == 0 ? 0 : ChatHistoryRow::lineSpacing + lines * previewLine);
    }

    void relisting_keepsScrollPosition()
    {
        Panel p;
        QList<ChatHistoryEntry> entries;
        for (int i = 0; i < 60; ++i)
            entries << entry(QString::number(i), fixedNow.addSecs(-60 * i),
                             QStringLiteral("Reply %1").arg(i));
        p.f.sessions->setHistory(p.workspace.id, entries);
        p.panel->show();
        QScrollBar* scroll = p.panel->list()->verticalScrollBar();
        p.panel->list()->rowRect(0);
        QVERIFY(scroll->maximum() > 300);
        scroll->setValue(300);
        // The same chats listed again, then a new chat on top: the list stays where it was.
        p.f.sessions->setHistory(p.workspace.id, entries);
        QCOMPARE(scroll->value(), 300);
        entries.prepend(entry(QStringLiteral("new"), fixedNow, QStringLiteral("Fresh")));
        p.f.sessions->setHistory(p.workspace.id, entries);
        QCOMPARE(p.panel->entries().first().sessionID, QStringLiteral("new"));
        QCOMPARE(scroll->value(), 300);
    }

    void longList_laidOutOverTurns_keepsOrderAndScroll()
    {
        // More chats than the list lays out in one turn.
        Panel p;
        QList<ChatHistoryEntry> entries;
        for (int i = 0; i < 250; ++i)
            entries << entry(QString::number(i), fixedNow.addSecs(-60 * i),
                             QStringLiteral("Reply %1").arg(i));
        p.f.sessions->setHistory(p.workspace.id, entries);
        p.panel->resize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight);
        p.panel->show();
        ChatHistoryList* list = p.panel->list();
        // A row's place is known when asked, however far down it is, and the rows keep their order.
        const int last = list->model()->rowCount() - 1;
        QVERIFY(list->rowRect(last).isValid());
        for (int row = 1; row <= last; ++row)
            QVERIFY(list->rowRect(row).top() >= list->rowRect(row - 1).bottom());
        // Once the turns have passed, the list scrolls to its end; a new listing with a chat on top
        // leaves it where it was, deep in the list.
        QScrollBar* scroll = list->verticalScrollBar();
        QVERIFY(QTest::qWaitFor(
            [&] { return scroll->maximum() >= list->rowRect(last).bottom() - list->viewport()->height(); }));
        const int deep = scroll->maximum() - 10;
        scroll->setValue(deep);
        entries.prepend(entry(QStringLiteral("new"), fixedNow, QStringLiteral("Fresh")));
        p.f.sessions->setHistory(p.workspace.id, entries);
        QCOMPARE(p.panel->entries().first().sessionID, QStringLiteral("new"));
        QCOMPARE(scroll->value(), deep);
    }

    void clickingRow_selectsOnly()
    {
        Panel p;
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow), entry("b", fixedNow.addDays(-1))});
        p.panel->show();
        ChatHistoryList* list = p.panel->list();
        // Sections (rows 0 and 2) choose nothing; the right button chooses nothing either.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->rowRect(1).center());
        QVERIFY(p.selected.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(3).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
        QCOMPARE(p.selected, (QStringList{"b", "a"}));
        QCOMPARE(p.dismissed, 0);
    }

    void hover_fillsChatRowsOnly()
    {
        Panel p;
        p.f.sessions->setHistory(p.workspace.id, {entry("a", fixedNow)});
        p.panel->show();
        ChatHistoryList* list = p.panel->list();
        const auto hoverAt = [&](const QPoint& at) {
            QHoverEvent move(QEvent::HoverMove, at, list->viewport()->mapToGlobal(at), QPointF(-1, -1));
            QCoreApplication::sendEvent(list->viewport(), &move);
        };
        hoverAt(list->rowRect(1).center());
        QCOMPARE(list->hoveredRow(), 1);
        hoverAt(list->rowRect(0).center());
        QCOMPARE(list->hoveredRow(), -1);
    }

    void escape_dismisses()
    {
        Panel p;
        QTest::keyClick(p.panel.get(), Qt::Key_Escape);
        QCOMPARE(p.dismissed, 1);
        QVERIFY(p.selected.isEmpty());
    }

    void newChatWrittenShowsOnNextOpening()
    {
        Panel p;
        p.panel->show();
        QTRY_VERIFY(p.f.sessions->loadedHistoryWorkspaces().contains(p.workspace.id));
        p.panel->hide();
        p.writeTranscript(QStringLiteral("fresh"), R"({"type":"user","message":{"content":"hello there"}})"
                                                   "\n");
        p.panel->show();
        QTRY_COMPARE(p.panel->entries().size(), 1);
        QCOMPARE(p.panel->entries().first().title, QStringLiteral("hello there"));
    }

    void deletingChatOfOpenTab_closesTabAndRelists()
    {
        Panel p;
        p.writeTranscript(QStringLiteral("saved"), R"({"type":"user","message":{"content":"keep me"}})"
                                                   "\n");
        p.panel->show();
        QTRY_COMPARE(p.panel->entries().size(), 1);
        p.f.sessions->openSession(QStringLiteral("saved"), p.workspace, {});
        QCOMPARE(p.f.sessions->sessions(p.workspace.id).size(), 1);

        QVERIFY(!p.panel->list()->createContextMenu(0, nullptr)); // a section has no menu
        QScopedPointer<QMenu> menu(p.panel->list()->createContextMenu(1, nullptr));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete chat"));
        menu->actions().first()->trigger();

        // The row goes at once, the tab closes, and the only tab left is a new empty chat.
        QVERIFY(p.panel->entries().isEmpty());
        const QList<ChatSession*> tabs = p.f.sessions->sessions(p.workspace.id);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(tabs.first()->sessionID() != QStringLiteral("saved"));
        QVERIFY(!QFile::exists(*TranscriptReader::transcriptPath(p.workspace, QStringLiteral("saved"))));
        // The listing that follows finds nothing either.
        QTRY_VERIFY(p.f.sessions->loadingHistoryWorkspaces().isEmpty());
        QCOMPARE(p.panel->emptyText(), QStringLiteral("No past chats yet."));
    }
};

QTEST_MAIN(TestChatHistoryPanel)
#include "tst_chathistorypanel.moc"
