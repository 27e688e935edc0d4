#include "components/SliceDeleter.h"
#include "components/VirtualColumn.h"

#include <QApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Rows that are plain widgets, each as tall as the table of real heights says for its key, estimated
// at a fixed height until measured; it records what the column asks of it.
class FakeClient final : public VirtualColumn::Client
{
public:
    QWidget* host = nullptr;
    VirtualColumn* column = nullptr;
    QHash<QByteArray, int> real;
    int estimate = 50;
    QList<QByteArray> built;
    QList<QByteArray> released;
    QSet<QByteArray> kept;
    QHash<QByteArray, QString> state;

    QWidget* buildRow(int index) override
    {
        const QByteArray key = column->key(index);
        built << key;
        auto* row = new QWidget(host);
        row->setProperty("key", key);
        row->setProperty("state", state.value(key));
        return row;
    }
    int estimateHeight(int, int) const override { return estimate; }
    bool keepsRow(int index) const override { return kept.contains(column->key(index)); }
    void releasingRow(int index, QWidget* row) override
    {
        released << column->key(index);
        state.insert(column->key(index), row->property("state").toString());
    }
    int measureRow(QWidget* row, int) const override
    {
        return real.value(row->property("key").toByteArray(), 10);
    }
};

QVector<QByteArray> keys(int from, int count)
{
    QVector<QByteArray> out;
    for (int i = from; i < from + count; ++i)
        out << QByteArray::number(i);
    return out;
}

} // namespace

class TestVirtualColumn : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<FakeClient> m_client;
    std::unique_ptr<VirtualColumn> m_column;

    // `count` items, each 80 tall once measured, 10 apart, 300 wide.
    void make(int count)
    {
        m_column.reset();
        m_host = std::make_unique<QWidget>();
        m_client = std::make_unique<FakeClient>();
        m_client->host = m_host.get();
        m_column = std::make_unique<VirtualColumn>(m_host.get(), m_client.get());
        m_client->column = m_column.get();
        for (const QByteArray& key : keys(0, count))
            m_client->real.insert(key, 80);
        m_column->setSpacing(10);
        m_column->setPlacement(0, 0, 300);
        m_column->insertItems(0, keys(0, count));
    }
    // Where an item is on screen for a band whose top is `bandTop`.
    int screenY(const QByteArray& key, int bandTop) const
    {
        return m_column->top(m_column->indexOf(key)) - bandTop;
    }
    // The band at `top`, laid out, the view following the column's shift; returns the band's top.
    int showAt(int top)
    {
        m_column->setBand(top, 400);
        m_column->layout();
        return top + m_column->takeShift();
    }
    // Moves the band to the end (or the start) in steps of 120, as a user scrolling would.
    int scrollToEnd(int top)
    {
        for (top = showAt(top); top < m_column->contentHeight() - 400; top = showAt(top + 120)) {
        }
        return top;
    }

private Q_SLOTS:
    void anchorHolds_whenHeightsAboveChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rows above built taller than estimated") << QStringLiteral("built");
        QTest::newRow("items inserted above") << QStringLiteral("inserted");
        QTest::newRow("items removed above") << QStringLiteral("removed");
        QTest::newRow("a built row above grows") << QStringLiteral("grown");
    }
    void anchorHolds_whenHeightsAboveChange()
    {
        QFETCH(QString, change);
        make(200);
        // Far down, with only estimates above.
        const int bandTop = showAt(showAt(5000));
        int anchorIndex = 0;
        while (m_column->top(anchorIndex + 1) - 10 <= bandTop)
            ++anchorIndex;
        const QByteArray anchor = m_column->key(anchorIndex);
        const int y = screenY(anchor, bandTop);
        int expected = 0;
        if (change == QLatin1String("built")) {
            // Rows above the margin, estimated at 50, are built and measured at 80.
            for (int i = anchorIndex - 12; i < anchorIndex; ++i) {
                if (!m_column->row(i)) {
                    m_column->ensureRow(i);
                    expected += 30;
                }
            }
            QVERIFY(expected > 0);
        } else if (change == QLatin1String("inserted")) {
            m_column->insertItems(anchorIndex - 3, {"new-a", "new-b"});
        } else if (change == QLatin1String("removed")) {
            m_column->removeItems(anchorIndex - 5, 2);
        } else {
            QVERIFY(m_column->row(anchorIndex - 1));
            m_client->real.insert(m_column->key(anchorIndex - 1), 300);
            m_column->itemChanged(anchorIndex - 1);
            expected = 220;
        }
        m_column->layout();
        const int shift = m_column->takeShift();
        QVERIFY(shift != 0);
        if (expected)
            QCOMPARE(shift, expected);
        QCOMPARE(screenY(anchor, bandTop + shift), y);
        QCOMPARE(m_column->row(m_column->indexOf(anchor))->y(), m_column->top(m_column->indexOf(anchor)));
    }

    // Scrolling down the column builds each row once, in order, and up again builds the released
    // ones again in reverse order, with what they kept.
    void scrolling_buildsRowsInOrder_releasedRowsRebuiltWithTheirState()
    {
        make(300);
        showAt(0);
        QCOMPARE(m_client->built.first(), QByteArray("0"));
        m_column->row(0)->setProperty("state", QStringLiteral("opened"));
        m_client->kept.insert("1");

        const int end = scrollToEnd(0);
        const QVector<QByteArray> all = keys(0, 300);
        QCOMPARE(m_client->built, QList<QByteArray>(all.cbegin(), all.cend()));
        QVERIFY(m_client->released.contains("0"));
        QVERIFY(!m_client->released.contains("1"));
        QVERIFY(m_column->row(1));
        QVERIFY(m_column->builtCount() < 40);
        // Every height is measured now.
        QCOMPARE(m_column->contentHeight(), 300 * 80 + 299 * 10);

        // Up again a step at a time: the released rows are built again as the band reaches them, each
        // once, a step's rows all above the previous step's; the kept one never.
        int top = end;
        int lowest = 300;
        QSet<QByteArray> rebuilt;
        while (top > 0) {
            m_client->built.clear();
            top = showAt(std::max(0, top - 120));
            int stepLowest = lowest;
            for (const QByteArray& key : std::as_const(m_client->built)) {
                QVERIFY2(key.toInt() < lowest, key);
                QVERIFY(!rebuilt.contains(key));
                rebuilt.insert(key);
                stepLowest = std::min(stepLowest, key.toInt());
            }
            lowest = stepLowest;
        }
        QCOMPARE(top, 0);
        QVERIFY(rebuilt.size() > 250);
        QVERIFY(!rebuilt.contains("1"));
        QCOMPARE(m_column->row(0)->property("state").toString(), QStringLiteral("opened"));
        // The measured heights stayed with the released items: nothing moved on the way back.
        QCOMPARE(m_column->contentHeight(), 300 * 80 + 299 * 10);
        QCOMPARE(m_column->row(0)->y(), 0);
    }

    // Built ahead in idle slices: layout() builds only what the band shows, then the rows around it
    // come nearest first, below and above in turn, to the ahead distance; a slice with no time
    // left still builds; a layout after that releases none of them.
    void buildAhead_nearestFirstBothWays_keptUntilTheBandLeaves()
    {
        make(300);
        // Estimated right, so that nothing moves while rows are built.
        m_client->estimate = 80;
        m_column->removeItems(0, 300);
        m_column->insertItems(0, keys(0, 300));
        m_column->setAheadDistance(450);
        const int top = showAt(100 * 90);
        const auto overlapping = [this](int from, int to) {
            QList<int> indices;
            for (int i = 0; i < m_column->count(); ++i) {
                if (m_column->top(i) < to && m_column->top(i) + m_column->height(i) > from)
                    indices << i;
            }
            return indices;
        };
        const QList<int> shown = overlapping(top, top + 400);
        for (int i = 0; i < m_column->count(); ++i)
            QCOMPARE(m_column->row(i) != nullptr, shown.contains(i));
        QVERIFY(m_column->hasAheadWork());

        m_client->built.clear();
        m_column->buildAhead(0);
        QCOMPARE(m_client->built, QList<QByteArray>({QByteArray::number(shown.last() + 1),
                                                     QByteArray::number(shown.first() - 1)}));
        while (m_column->hasAheadWork())
            m_column->buildAhead(1'000'000'000);
        QCOMPARE(m_client->built.mid(2, 2), QList<QByteArray>({QByteArray::number(shown.last() + 2),
                                                               QByteArray::number(shown.first() - 2)}));
        const int bandTop = showAt(top);
        // The band's margin (half its height) and the ahead distance, both ways.
        const QList<int> ahead = overlapping(bandTop - 200 - 450, bandTop + 400 + 200 + 450);
        for (int i : ahead)
            QVERIFY2(m_column->row(i), qPrintable(QString::number(i)));
        QVERIFY(m_client->released.isEmpty());
        QCOMPARE(m_column->builtCount(), int(ahead.size()));
    }

    // Items put in and taken out anywhere (at the top, in the middle, at the end) leave every key
    // finding its own index, and the built rows their keys.
    void insertAndRemove_keepEveryKeysIndex()
    {
        make(40);
        QList<QByteArray> expected = keys(0, 40);
        showAt(0);
        int next = 1000;
        QRandomGenerator random(31);
        for (int step = 0; step < 300; ++step) {
            if (random.bounded(3) == 0 && !expected.isEmpty()) {
                const int at = int(random.bounded(int(expected.size())));
                const int count = std::min(int(random.bounded(4)) + 1, int(expected.size()) - at);
                m_column->removeItems(at, count);
                expected.remove(at, count);
            } else {
                const int at = int(random.bounded(int(expected.size()) + 1));
                QVector<QByteArray> added;
                for (int k = int(random.bounded(5)) + 1; k > 0; --k)
                    added << QByteArray::number(next++);
                m_column->insertItems(at, added);
                for (int k = 0; k < added.size(); ++k)
                    expected.insert(at + k, added[k]);
            }
            QCOMPARE(m_column->count(), int(expected.size()));
            for (int i = 0; i < expected.size(); ++i) {
                if (m_column->indexOf(expected[i]) != i || m_column->key(i) != expected[i])
                    QFAIL(qPrintable(QStringLiteral("step %1: %2 found at %3, not %4")
                                         .arg(step)
                                         .arg(QString::fromLatin1(expected[i]))
                                         .arg(m_column->indexOf(expected[i]))
                                         .arg(i)));
            }
            showAt(0);
        }
        QCOMPARE(m_column->indexOf("gone"), -1);
    }

    void setItems_keepsRowsOfStayingKeys_releasesTheRest()
    {
        make(20);
        m_column->setBand(0, 2000);
        m_column->layout();
        QWidget* kept = m_column->row(3);
        QPointer<QWidget> gone = m_column->row(4);
        QVERIFY(kept && gone);
        QVector<QByteArray> next = keys(0, 4);
        next << "x";
        m_column->setItems(next);
        QCOMPARE(m_column->row(3), kept);
        QVERIFY(!m_column->row(4));
        QVERIFY(gone && gone->isHidden());
        QCOMPARE(m_column->indexOf("x"), 4);
        QCOMPARE(m_column->indexOf("5"), -1);
        QTRY_VERIFY(!gone);
    }

    void rowResizingOnItsOwn_isMeasuredAgain()
    {
        make(5);
        m_column->setBand(0, 1000);
        m_column->layout();
        QSignalSpy resized(m_column.get(), &VirtualColumn::rowResized);
        m_client->real.insert("2", 200);
        QCoreApplication::sendEvent(m_column->row(2), new QEvent(QEvent::LayoutRequest));
        QCOMPARE(resized.count(), 1);
        QVERIFY(m_column->needsLayout());
        QVERIFY(m_column->layout());
        QCOMPARE(m_column->height(2), 200);
        QCOMPARE(m_column->row(3)->y(), m_column->top(3));
        QCOMPARE(m_column->top(3), 3 * 90 + 120);
    }

    void deleter_hidesAtOnce_deletesLater_skipsWhatItsParentDeleted()
    {
        auto parent = std::make_unique<QWidget>();
        QList<QPointer<QWidget>> widgets;
        SliceDeleter deleter;
        for (int i = 0; i < 50; ++i) {
            auto* w = new QWidget(parent.get());
            w->show();
            widgets << w;
            deleter.retire(w);
            QVERIFY(w->isHidden());
        }
        QCOMPARE(deleter.pending(), 50);
        delete widgets.at(10).data(); // its owner went first
        QTRY_COMPARE(deleter.pending(), 0);
        for (const QPointer<QWidget>& w : std::as_const(widgets))
            QVERIFY(!w);

        // What is left when the deleter goes is deleted with it.
        QPointer<QWidget> last = new QWidget(parent.get());
        {
            SliceDeleter shortLived;
            shortLived.retire(last);
        }
        QVERIFY(!last);
    }

    // A row that goes with the keyboard in one of its controls (a reply's copy button scrolled far
    // out) leaves the keyboard on the list it belonged to, the nearest control around it that takes the
    // focus: never on nothing, and never on the next row, which would scroll the list.
    void deleter_leavesTheKeyboardOnTheListAroundAGoingRow()
    {
        QWidget window;
        auto* list = new QWidget(&window);
        list->setFocusPolicy(Qt::StrongFocus);
        auto* content = new QWidget(list);
        auto* row = new QWidget(content);
        auto* button = new QWidget(row);
        button->setFocusPolicy(Qt::TabFocus);
        auto* next = new QWidget(content);
        next->setFocusPolicy(Qt::TabFocus);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());

        SliceDeleter deleter;
        deleter.retire(row);
        QCOMPARE(QApplication::focusWidget(), list);
    }
};

QTEST_MAIN(TestVirtualColumn)
#include "tst_virtualcolumn.moc"
