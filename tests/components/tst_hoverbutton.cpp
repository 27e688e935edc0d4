/*
 * Tests the hover bookkeeping of HoverButton. A subclass counts each hoverChanged() call, and
 * events of each kind are sent in sequence. Both enter/leave and hover enter/leave events set the
 * hover flag, and a matching pair from a real pointer must count as a single change.
 */
#include "components/HoverButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QTest>

namespace {

// Counts what the base tells it.
class CountingButton final : public HoverButton
{
public:
    int changes = 0;

protected:
    // Counts each change the base reports. Painting is disabled, because only the notifications
    // matter here.
    void hoverChanged() override { ++changes; }
    void paintEvent(QPaintEvent*) override {}
};

// Builds the event of the requested kind at (5, 5) and delivers it synchronously.
void send(QWidget* w, QEvent::Type type)
{
    const QPointF at(5, 5);
    switch (type) {
    case QEvent::Enter: {
        QEnterEvent e(at, at, at);
        QApplication::sendEvent(w, &e);
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave: {
        // A hover enter gives (−1, −1) as the old position, meaning the pointer came from outside.
        // A hover leave gives the same point for both positions.
        QHoverEvent e(type, at, at, type == QEvent::HoverEnter ? QPointF(-1, -1) : at);
        QApplication::sendEvent(w, &e);
        break;
    }
    default: {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
        break;
    }
    }
}

} // namespace

// The hover state of buttons that draw differently under the pointer.
class TestHoverButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A real pointer brings both an enter and a hover event, a synthetic one only one of them: either
    // counts, and the pair counts once.
    void enterAndLeave_setHoverOncePerChange_data()
    {
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QList<bool>>("hovered");
        QTest::addColumn<int>("changes");
        const int enter = QEvent::Enter, leave = QEvent::Leave;
        const int hoverEnter = QEvent::HoverEnter, hoverLeave = QEvent::HoverLeave;
        QTest::newRow("enter, leave") << QList<int>{enter, leave} << QList<bool>{true, false} << 2;
        QTest::newRow("hover enter, hover leave")
            << QList<int>{hoverEnter, hoverLeave} << QList<bool>{true, false} << 2;
        QTest::newRow("a real pointer: both kinds")
            << QList<int>{enter, hoverEnter, hoverLeave, leave} << QList<bool>{true, true, false, false} << 2;
        // A leave while not hovered is not a change, so no notification is sent.
        QTest::newRow("leave while not hovered")
            << QList<int>{leave, hoverLeave} << QList<bool>{false, false} << 0;
    }

    void enterAndLeave_setHoverOncePerChange()
    {
        QFETCH(QList<int>, events);
        QFETCH(QList<bool>, hovered);
        QFETCH(int, changes);
        CountingButton button;
        QVERIFY(!button.isHovered());
        // After every event the flag must already match the table, not only at the end.
        for (qsizetype i = 0; i < events.size(); ++i) {
            send(&button, QEvent::Type(events.at(i)));
            QCOMPARE(button.isHovered(), hovered.at(i));
        }
        QCOMPARE(button.changes, changes);
        // The base must turn on WA_Hover, or Qt would not deliver hover events at all.
        QVERIFY(button.testAttribute(Qt::WA_Hover));
    }
};

QTEST_MAIN(TestHoverButton)
#include "tst_hoverbutton.moc"
