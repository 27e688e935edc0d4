/*
 * Checks SidecarStderrRing only through append, lines and suffix. The table pins the rules: lines
 * are trimmed, blank ones are dropped, the last eight are kept, and the suffix quotes the last
 * four joined by " | " after " Last stderr: ", or is empty when nothing is kept. The other two
 * tests pin the 700-character cap on the quoted text and show that a multi-code-point character at
 * the boundary stays whole.
 */
#include "engine/SidecarStderrRing.h"

#include <QTest>

class TestSidecarStderrRing : public QObject
{
    Q_OBJECT

private slots:
    void ringAndSuffix_data()
    {
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QString();
        // Lines of only spaces or tabs are blank once trimmed, so they are neither kept nor
        // quoted.
        QTest::newRow("blank lines only") << QStringList{"", "   ", "\t"} << QStringList{} << QString();
        QTest::newRow("trimmed, blanks skipped")
            << QStringList{"a", "", "  b  "} << QStringList{"a", "b"} << " Last stderr: a | b";
        QStringList ten;
        for (int i = 1; i <= 10; ++i)
            ten.append(QString::number(i));
        // Appending 1 to 10 keeps 3 to 10, eight lines, while the suffix quotes only the last
        // four.
        QTest::newRow("eight kept, four quoted") << ten << ten.mid(2) << " Last stderr: 7 | 8 | 9 | 10";
    }

    void ringAndSuffix()
    {
        QFETCH(QStringList, appended);
        QFETCH(QStringList, kept);
        QFETCH(QString, suffix);
        SidecarStderrRing ring;
        for (const QString& line : appended)
            ring.append(line);
        QCOMPARE(ring.lines(), kept);
        QCOMPARE(ring.suffix(), suffix);
    }

    void suffix_cutsTheQuoteAt700Characters()
    {
        SidecarStderrRing ring;
        ring.append(QString(300, 'a'));
        ring.append(QString(300, 'b'));
        ring.append(QString(300, 'c'));
        // 300 + 3 + 300 + 3 = 606 characters, which leaves 94 of the c's to reach 700; the " Last
        // stderr: " prefix does not count toward the cap.
        const QString expected = QString(300, 'a') + " | " + QString(300, 'b') + " | " + QString(94, 'c');
        QCOMPARE(ring.suffix(), " Last stderr: " + expected);
    }

    void suffix_neverSplitsACharacter()
    {
        SidecarStderrRing ring;
        // 699 letters, then a flag made of two surrogate pairs: it stays whole as the 700th character.
        ring.append(QString(699, 'x') + QStringLiteral("\U0001F1E9\U0001F1EA") + "tail");
        QCOMPARE(ring.suffix(),
                 " Last stderr: " + QString(699, 'x') + QStringLiteral("\U0001F1E9\U0001F1EA"));
    }
};

QTEST_GUILESS_MAIN(TestSidecarStderrRing)
#include "tst_sidecarstderrring.moc"
