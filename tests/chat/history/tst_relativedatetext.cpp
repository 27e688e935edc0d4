#include "chat/history/RelativeDateText.h"

#include <QTest>
#include <QTimeZone>

// The short relative wording of every date the window shows relative to now.
class TestRelativeDateText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatShort_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        constexpr qint64 minute = 60, hour = 3600, day = 86400;
        QTest::newRow("same moment") << qint64(0) << "now";
        QTest::newRow("59 s") << qint64(59) << "now";
        QTest::newRow("59 s ahead") << qint64(-59) << "now";
        QTest::newRow("1 min") << minute << "1 min ago";
        QTest::newRow("5 min") << 5 * minute + 30 << "5 min ago";
        QTest::newRow("59 min") << 59 * minute + 59 << "59 min ago";
        QTest::newRow("1 hr") << hour << "1 hr ago";
        QTest::newRow("3 hr") << 3 * hour + 10 * minute << "3 hr ago";
        QTest::newRow("23 hr") << 23 * hour + 59 * minute << "23 hr ago";
        QTest::newRow("1 day") << day << "1 day ago";
        QTest::newRow("2 days") << 2 * day + 5 * hour << "2 days ago";
        QTest::newRow("6 days") << 6 * day << "6 days ago";
        QTest::newRow("1 wk") << 7 * day << "1 wk ago";
        QTest::newRow("3 wk") << 23 * day << "3 wk ago";
        QTest::newRow("29 days in weeks") << 29 * day << "4 wk ago";
        QTest::newRow("1 mo") << 30 * day << "1 mo ago";
        QTest::newRow("4 mo") << 125 * day << "4 mo ago";
        QTest::newRow("just under a year") << 364 * day << "12 mo ago";
        QTest::newRow("1 yr") << 365 * day << "1 yr ago";
        QTest::newRow("2 yr") << 800 * day << "2 yr ago";
        QTest::newRow("in 5 min") << -(5 * minute) << "in 5 min";
        QTest::newRow("in 3 hr") << -(3 * hour) << "in 3 hr";
        QTest::newRow("in 1 day") << -day << "in 1 day";
        QTest::newRow("in 2 days") << -(2 * day) << "in 2 days";
        QTest::newRow("in 2 yr") << -(731 * day) << "in 2 yr";
    }
    void formatShort()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(RelativeDateText::formatShort(now.addSecs(-secondsAgo), now), expected);
    }

    // The wording depends on the instants only, not on the zones they are written in.
    void formatShort_ignoresTimeZones()
    {
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
        const QDateTime then = now.addSecs(-2 * 3600).toTimeZone(QTimeZone(9 * 3600));
        QCOMPARE(RelativeDateText::formatShort(then, now), QStringLiteral("2 hr ago"));
    }

    void formatShort_invalidDateIsEmpty()
    {
        QVERIFY(RelativeDateText::formatShort(QDateTime(), QDateTime::currentDateTimeUtc()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRelativeDateText)
#include "tst_relativedatetext.moc"
