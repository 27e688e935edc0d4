#include "preview/editor/PlainTextFeeder.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

// A fill goes in over many event-loop turns in slices whose length follows the time each one took;
// wherever the slices end, the editor must hold what one setPlainText() of the same text gives.
class TestPlainTextFeeder : public QObject
{
    Q_OBJECT

private:
    static QStringList blocksOf(const QPlainTextEdit& edit)
    {
        QStringList blocks;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            blocks << b.text();
        return blocks;
    }

private Q_SLOTS:
    void fill_matchesOneSetPlainText_data()
    {
        QTest::addColumn<QString>("unit");
        // Units repeated until the text spans many slices: every slice end risks splitting a "\r\n"
        // or a surrogate pair.
        QTest::newRow("crlf and surrogate pairs") << QStringLiteral("a\r\n\U0001F600");
        QTest::newRow("lone carriage returns") << QStringLiteral("line\rnext\n");
        QTest::newRow("plain lines") << QStringLiteral("value = 42\n");
    }
    void fill_matchesOneSetPlainText()
    {
        QFETCH(QString, unit);
        QString text;
        while (text.size() < 64 * PlainTextFeeder::minimumSliceLength)
            text += unit;

        QPlainTextEdit expected;
        expected.setPlainText(text);

        QPlainTextEdit edit;
        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength + 1);
        int done = 0;
        feeder.fill(text, [&] { ++done; });
        QVERIFY(feeder.isFilling());
        QVERIFY(edit.isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 60000);
        QVERIFY(!feeder.isFilling());
        QVERIFY(!edit.isReadOnly());
        QCOMPARE(edit.document()->blockCount(), expected.document()->blockCount());
        QCOMPARE(blocksOf(edit), blocksOf(expected));
    }
};

QTEST_MAIN(TestPlainTextFeeder)
#include "tst_plaintextfeeder.moc"
