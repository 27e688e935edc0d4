#include "chat/palette/PaletteController.h"
#include "chat/palette/PaletteTokenDetector.h"
#include "chat/palette/SkillsPaletteSource.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A source whose loads finish only when the test says so.
class FakeSource final : public PaletteSource
{
public:
    explicit FakeSource(QStringList names) : m_names(std::move(names)) {}

    QString trigger() const override { return QStringLiteral("/"); }
    QString sourceID() const override { return QStringLiteral("fake"); }
    bool hasLoaded() const override { return m_loaded; }
    void load(QObject* context, LoadDone done) override
    {
        ++loads;
        pending.append({QPointer<QObject>(context), std::move(done)});
    }
    QList<PaletteEntry> entries(const QString& filter) const override
    {
        QList<PaletteEntry> out;
        for (const QString& n : m_names) {
            if (n.startsWith(filter))
                out.append(
                    PaletteEntry{QStringLiteral("fake:") + n, n, QString(), {QStringLiteral("fake"), n}, {}});
        }
        return out;
    }
    // Finishes the oldest pending load, producing a list or not.
    void finish(bool produced)
    {
        auto [context, done] = pending.takeFirst();
        if (produced)
            m_loaded = true;
        if (context && done)
            done(produced);
    }

    void markLoaded() { m_loaded = true; }

    int loads = 0;
    QList<QPair<QPointer<QObject>, LoadDone>> pending;

private:
    QStringList m_names;
    bool m_loaded = false;
};

QList<SkillSummary> skills(const QStringList& names)
{
    QList<SkillSummary> out;
    for (const QString& n : names)
        out.append(SkillSummary{n, n + QStringLiteral(" description")});
    return out;
}

// A skills source whose engine answers at once with `list` (or nothing).
std::shared_ptr<SkillsPaletteSource> answeringSource(std::optional<QList<SkillSummary>> list,
                                                     int* calls = nullptr)
{
    return std::make_shared<SkillsPaletteSource>(
        [list, calls](const QString&, QObject*, SkillsPaletteSource::SkillsCallback callback) {
            if (calls)
                ++*calls;
            callback(list);
        },
        QStringLiteral("/home/user/project"));
}

} // namespace

class TestPaletteController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detect_data();
    void detect();
    void ranking_workedExample();
    void ranking_caseAndGreedyMatch_data();
    void ranking_caseAndGreedyMatch();
    void entries_emptyFilterKeepsEngineOrderWithoutPositions();
    void load_emptyListMarksLoaded_failureChangesNothing();
    void update_selectionResetsOnNewFilterAndIsClampedOnSameText();
    void moveSelection_wraps_data();
    void moveSelection_wraps();
    void commit_replacesTokenAndCloses();
    void commit_withoutTokenOrSelection_givesNothing();
    void loads_freshOpeningLoadsAgain_typingWhileLoadedDoesNot();
    void loads_failedLoadIsNotRetried();
    void reloadSources_loadsInOrderThenUpdates();
    void setSources_closesAndNotifiesOnlyOnChange();
    void stateChanged_onlyOnRealChange();
};

void TestPaletteController::detect_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("start");

    QTest::newRow("empty") << "" << false << ""
                           << "" << 0;
    QTest::newRow("trigger alone") << "/" << true << "/"
                                   << "" << 0;
    QTest::newRow("last word") << "fix /rev" << true << "/"
                               << "rev" << 4;
    QTest::newRow("trigger mid-word") << "a/rev" << false << ""
                                      << "" << 0;
    QTest::newRow("trailing space") << "/rev " << false << ""
                                    << "" << 0;
    QTest::newRow("after line feed") << "notes\n/r" << true << "/"
                                     << "r" << 6;
    QTest::newRow("after paragraph separator") << QStringLiteral("notes\u2029/r") << true << "/"
                                               << "r" << 6;
    QTest::newRow("after no-break space") << QStringLiteral("x\u00A0/r") << true << "/"
                                          << "r" << 2;
    QTest::newRow("double trigger") << "//x" << true << "/"
                                    << "/x" << 0;
    QTest::newRow("combining mark on trigger") << QStringLiteral("/\u0301rev") << false << ""
                                               << "" << 0;
    QTest::newRow("emoji before") << QStringLiteral("\U0001F44D\U0001F3FD /re") << true << "/"
                                  << "re" << 5;
    QTest::newRow("combining mark in filter")
        << QStringLiteral("go /e\u0301") << true << "/" << QStringLiteral("e\u0301") << 3;
    QTest::newRow("space with a combining mark before")
        << QStringLiteral("x \u0301/r") << true << "/" << QStringLiteral("r") << 3;
    // A run longer than any token (a pasted blob) is none, however it starts.
    const qsizetype longest = PaletteTokenDetector::longestToken;
    QTest::newRow("as long as a token may be") << QStringLiteral("x\n/") + QString(longest - 1, u'a') << true
                                               << "/" << QString(longest - 1, u'a') << 2;
    QTest::newRow("one longer") << QStringLiteral("/") + QString(longest, u'a') << false << ""
                                << "" << 0;
    QTest::newRow("blob then a token") << QString(4 * longest, u'a') + QStringLiteral(" /r") << true << "/"
                                       << QStringLiteral("r") << int(4 * longest + 1);
}

void TestPaletteController::detect()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    const auto token = PaletteTokenDetector::detect(text, {QStringLiteral("/")});
    QCOMPARE(token.has_value(), found);
    if (!found)
        return;
    QFETCH(QString, trigger);
    QFETCH(QString, filter);
    QFETCH(int, start);
    QCOMPARE(token->trigger, trigger);
    QCOMPARE(token->filter, filter);
    QCOMPARE(token->start, qsizetype(start));
    QCOMPARE(token->end, text.size());
    QCOMPARE(token->text, text.mid(start));
}

void TestPaletteController::ranking_workedExample()
{
    SkillsPaletteSource source(
        [](const QString&, QObject*, SkillsPaletteSource::SkillsCallback cb) {
            cb(skills({"code-review", "review", "Summarize", "reverse", "Rebase-Everything"}));
        },
        QStringLiteral("/w"));
    QObject context;
    source.load(&context, {});

    QStringList order;
    for (const PaletteEntry& e : source.entries(QStringLiteral("rev")))
        order.append(e.label);
    QCOMPARE(order, (QStringList{"reverse", "review", "Rebase-Everything", "code-review"}));

    QCOMPARE(SkillsPaletteSource::score({5, 6, 7}, 11), 93);
    QCOMPARE(SkillsPaletteSource::score({0, 1, 2}, 6), 1099);
    QCOMPARE(SkillsPaletteSource::score({0, 1, 2}, 7), 1099);
    QCOMPARE(SkillsPaletteSource::score({0, 1, 8}, 17), 1046);
    QCOMPARE(SkillsPaletteSource::score({}, 5), 0);

    const PaletteEntry first = source.entries(QStringLiteral("rev")).first();
    QCOMPARE(first.id, QStringLiteral("skills:reverse"));
    QCOMPARE(first.mention, (PaletteMention{QStringLiteral("skills"), QStringLiteral("reverse")}));
    QCOMPARE(first.matchedIndices, std::optional<QList<int>>(QList<int>{0, 1, 2}));
    QCOMPARE(first.description, std::optional<QString>(QStringLiteral("reverse description")));
}

void TestPaletteController::ranking_caseAndGreedyMatch_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<bool>("matches");

    QTest::newRow("upper-case filter") << "REV"
                                       << "review" << QList<int>{0, 1, 2} << true;
    QTest::newRow("greedy") << "rv"
                            << "review" << QList<int>{0, 2} << true;
    QTest::newRow("no match") << "x"
                              << "review" << QList<int>{} << false;
    QTest::newRow("upper-case name") << "eve"
                                     << "Rebase-Everything" << QList<int>{1, 8, 9} << true;
    QTest::newRow("grapheme positions") << "b" << QStringLiteral("e\u0301b") << QList<int>{1} << true;
}

void TestPaletteController::ranking_caseAndGreedyMatch()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(QList<int>, positions);
    QFETCH(bool, matches);
    const auto result = SkillsPaletteSource::match(filter, name);
    QCOMPARE(result.has_value(), matches);
    if (matches)
        QCOMPARE(*result, positions);
    if (filter == QLatin1String("rv"))
        QCOMPARE(SkillsPaletteSource::score(*result, 6), 999);
}

void TestPaletteController::entries_emptyFilterKeepsEngineOrderWithoutPositions()
{
    auto source = answeringSource(skills({"code-review", "review", "Summarize"}));
    QObject context;
    source->load(&context, {});
    const QList<PaletteEntry> entries = source->entries(QString());
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).label, QStringLiteral("code-review"));
    QCOMPARE(entries.at(2).label, QStringLiteral("Summarize"));
    for (const PaletteEntry& e : entries)
        QVERIFY(!e.matchedIndices.has_value());
}

void TestPaletteController::load_emptyListMarksLoaded_failureChangesNothing()
{
    QObject context;
    auto empty = answeringSource(QList<SkillSummary>{});
    bool produced = false;
    empty->load(&context, [&](bool p) { produced = p; });
    QVERIFY(produced);
    QVERIFY(empty->hasLoaded());
    QVERIFY(empty->entries(QString()).isEmpty());

    auto failing = answeringSource(std::nullopt);
    produced = true;
    failing->load(&context, [&](bool p) { produced = p; });
    QVERIFY(!produced);
    QVERIFY(!failing->hasLoaded());
}

void TestPaletteController::update_selectionResetsOnNewFilterAndIsClampedOnSameText()
{
    PaletteController controller;
    auto source = std::make_shared<FakeSource>(QStringList{"ra", "rb", "rc", "rd"});
    controller.setSources({source});

    controller.update(QStringLiteral("/"));
    QVERIFY(controller.isOpen());
    controller.moveSelection(2);
    QCOMPARE(controller.state()->selectedIndex, 2);

    controller.update(QStringLiteral("/")); // same text: kept
    QCOMPARE(controller.state()->selectedIndex, 2);

    controller.update(QStringLiteral("/r")); // another filter: first entry
    QCOMPARE(controller.state()->selectedIndex, 0);
    QCOMPARE(controller.state()->filter, QStringLiteral("r"));

    controller.moveSelection(-1);
    QCOMPARE(controller.state()->selectedIndex, 3);

    controller.update(QStringLiteral("no token "));
    QVERIFY(!controller.isOpen());
}

void TestPaletteController::moveSelection_wraps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("up from first of three") << 3 << 0 << -1 << 2;
    QTest::newRow("down from last of three") << 3 << 2 << 1 << 0;
    QTest::newRow("one entry") << 1 << 0 << 1 << 0;
    QTest::newRow("none") << 0 << 0 << 1 << 0;
}

void TestPaletteController::moveSelection_wraps()
{
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, expected);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("s%1").arg(i));
    PaletteController controller;
    controller.setSources({std::make_shared<FakeSource>(names)});
    controller.update(QStringLiteral("/"));
    controller.select(from);
    QSignalSpy changed(&controller, &PaletteController::stateChanged);
    controller.moveSelection(step);
    QCOMPARE(controller.state()->selectedIndex, expected);
    QCOMPARE(changed.count(), expected == from ? 0 : 1);
}

void TestPaletteController::commit_replacesTokenAndCloses()
{
    PaletteController controller;
    auto source = answeringSource(skills({"review", "summarize"}));
    controller.setSources({source});
    controller.update(QStringLiteral("please /rev"));
    QVERIFY(controller.isOpen());
    QCOMPARE(controller.state()->entries.first().label, QStringLiteral("review"));

    const auto result = controller.commit(QStringLiteral("please /rev"));
    QCOMPARE(result, std::optional<QString>(QStringLiteral("please /review ")));
    QVERIFY(!controller.isOpen());
    controller.update(*result);
    QVERIFY(!controller.isOpen());
}

void TestPaletteController::commit_withoutTokenOrSelection_givesNothing()
{
    PaletteController controller;
    controller.setSources({answeringSource(skills({"review"}))});
    QCOMPARE(controller.commit(QStringLiteral("/rev")), std::nullopt); // closed

    controller.update(QStringLiteral("/zz"));
    QVERIFY(controller.isOpen());
    QCOMPARE(controller.commit(QStringLiteral("/zz")), std::nullopt); // no entries

    controller.update(QStringLiteral("/rev"));
    QCOMPARE(controller.commit(QStringLiteral("/rev ")), std::nullopt); // the draft moved on
    QVERIFY(controller.isOpen());
}

void TestPaletteController::loads_freshOpeningLoadsAgain_typingWhileLoadedDoesNot()
{
    PaletteController controller;
    auto source = std::make_shared<FakeSource>(QStringList{"review"});
    controller.setSources({source});

    controller.update(QStringLiteral("/"));
    QCOMPARE(source->loads, 1);
    source->finish(true);
    controller.update(QStringLiteral("/r"));
    controller.update(QStringLiteral("/re"));
    QCOMPARE(source->loads, 1); // open and loaded: settled

    controller.close();
    controller.update(QStringLiteral("/"));
    QCOMPARE(source->loads, 2); // a fresh opening refreshes
}

void TestPaletteController::loads_failedLoadIsNotRetried()
{
    PaletteController controller;
    int calls = 0;
    controller.setSources({answeringSource(std::nullopt, &calls)});
    controller.update(QStringLiteral("/"));
    QCOMPARE(calls, 1);
    QVERIFY(controller.isOpen());
    QVERIFY(controller.state()->entries.isEmpty());
}

void TestPaletteController::reloadSources_loadsInOrderThenUpdates()
{
    PaletteController controller;
    auto source = std::make_shared<FakeSource>(QStringList{"review"});
    controller.setSources({source});
    controller.reloadSources(QStringLiteral("/re"));
    QCOMPARE(source->loads, 1);
    QVERIFY(!controller.isOpen()); // waits for the load
    source->finish(true);
    QVERIFY(controller.isOpen());
    QCOMPARE(controller.state()->entries.size(), 1);
    // The update that follows opens the palette afresh, and a fresh opening refreshes the source.
    QCOMPARE(source->loads, 2);
}

void TestPaletteController::setSources_closesAndNotifiesOnlyOnChange()
{
    PaletteController controller;
    QSignalSpy triggers(&controller, &PaletteController::triggerSetChanged);
    QSignalSpy sources(&controller, &PaletteController::sourcesChanged);
    controller.setSources({std::make_shared<FakeSource>(QStringList{"a"})});
    controller.update(QStringLiteral("/"));
    QVERIFY(controller.isOpen());
    controller.setSources({std::make_shared<FakeSource>(QStringList{"b"})});
    QVERIFY(!controller.isOpen());
    QCOMPARE(sources.count(), 2);
    QCOMPARE(triggers.count(), 1); // "/" both times
    controller.setSources({});
    controller.update(QStringLiteral("/"));
    QVERIFY(!controller.isOpen());
}

void TestPaletteController::stateChanged_onlyOnRealChange()
{
    PaletteController controller;
    auto source = std::make_shared<FakeSource>(QStringList{"review"});
    controller.setSources({source});
    source->markLoaded();
    QSignalSpy changed(&controller, &PaletteController::stateChanged);
    controller.update(QStringLiteral("/r"));
    QCOMPARE(changed.count(), 1);
    controller.update(QStringLiteral("/r"));
    controller.select(5);
    QCOMPARE(changed.count(), 1);
}

QTEST_GUILESS_MAIN(TestPaletteController)
#include "tst_palettecontroller.moc"
