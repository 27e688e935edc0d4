#include "files/UnsavedEditCheck.h"

#include <QRandomGenerator>
#include <QTest>

// The check that tells an edited text from the text it started from: always right, and reading
// little of the text for the edits users make most.
class TestUnsavedEditCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edits_tellDirtyExactly_data();
    void edits_tellDirtyExactly();
    void randomEdits_agreeWithAWholeComparison_data();
    void randomEdits_agreeWithAWholeComparison();
    void typingAndDeletingInALongText_readsAlmostNothing();

private:
    // A text under edit with the check following it; counts what the check reads.
    struct Editor
    {
        QString saved;
        TextDigest digest;
        QString text;
        UnsavedEditCheck check;
        qsizetype charactersRead = 0;

        explicit Editor(const QString& s) : saved(s), digest(s), text(s) { check.reset(s.size()); }
        bool replace(qsizetype position, qsizetype removed, const QString& added)
        {
            text.replace(position, removed, added);
            return check.noteEdit(digest, position, removed, added.size(), text.size(),
                                  [this](qsizetype from, qsizetype to) {
                                      charactersRead += to - from;
                                      return text.mid(from, to - from);
                                  });
        }
    };
};

void TestUnsavedEditCheck::edits_tellDirtyExactly_data()
{
    // Each edit: "position,removed,added"; the expected dirtiness after the last one.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("dirty");

    QTest::newRow("type and delete") << QStringLiteral("abc") << QStringList{"1,0,x", "1,1,"} << false;
    QTest::newRow("type only") << QStringLiteral("abc") << QStringList{"3,0,x"} << true;
    QTest::newRow("same length, other letter") << QStringLiteral("abc") << QStringList{"1,1,z"} << true;
    QTest::newRow("letter back") << QStringLiteral("abc") << QStringList{"1,1,z", "1,1,b"} << false;
    QTest::newRow("both ends changed, one back")
        << QStringLiteral("abcdef") << QStringList{"0,1,x", "5,1,y", "0,1,a"} << true;
    QTest::newRow("both ends changed, both back")
        << QStringLiteral("abcdef") << QStringList{"0,1,x", "5,1,y", "0,1,a", "5,1,f"} << false;
    QTest::newRow("line joined and split again")
        << QStringLiteral("a\nb") << QStringList{"1,1,", "1,0,\n"} << false;
    QTest::newRow("moved text") << QStringLiteral("abab") << QStringList{"0,2,", "2,0,ab"} << false;
    QTest::newRow("swap keeps length") << QStringLiteral("ab") << QStringList{"0,2,ba"} << true;
    QTest::newRow("whole text replaced by itself")
        << QStringLiteral("abc") << QStringList{"0,3,abc"} << false;
    QTest::newRow("empty to text and back") << QString() << QStringList{"0,0,x", "0,1,"} << false;
}

void TestUnsavedEditCheck::edits_tellDirtyExactly()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, edits);
    QFETCH(bool, dirty);
    Editor editor(saved);
    for (const QString& edit : edits) {
        const QStringList parts = edit.split(QLatin1Char(','));
        QCOMPARE(parts.size(), 3);
        QString added = parts.at(2);
        added.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        editor.replace(parts.at(0).toInt(), parts.at(1).toInt(), added);
    }
    QCOMPARE(editor.check.isDirty(), dirty);
    QCOMPARE(editor.check.isDirty(), editor.text != editor.saved);
}

void TestUnsavedEditCheck::randomEdits_agreeWithAWholeComparison_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<qsizetype>("around"); // edits fall within this many characters of the middle
    const QString shortText = QStringLiteral("abbaabab\nbaab\nab");
    QTest::newRow("within one piece") << shortText << qsizetype(1 << 20);
    // Edits on both sides of the boundaries between the pieces the saved text is compared in.
    QTest::newRow("across pieces") << shortText.repeated(1000) << qsizetype(3 * TextDigest::pieceLength);
}

void TestUnsavedEditCheck::randomEdits_agreeWithAWholeComparison()
{
    QFETCH(QString, saved);
    QFETCH(qsizetype, around);
    // A two-letter alphabet makes edits that happen to restore the text common.
    QRandomGenerator random(42);
    Editor editor(saved);
    for (int i = 0; i < 5000; ++i) {
        const qsizetype length = editor.text.size();
        const qsizetype low = std::max<qsizetype>(0, length / 2 - around);
        const qsizetype high = std::min(length, length / 2 + around);
        const qsizetype position = low + random.bounded(int(high - low) + 1);
        const qsizetype removed = random.bounded(int(std::min<qsizetype>(3, length - position)) + 1);
        QString added;
        const int count = random.bounded(3);
        for (int k = 0; k < count; ++k)
            added += QLatin1Char(random.bounded(2) ? 'a' : 'b');
        // Now and then the saved text comes back whole.
        if (random.bounded(50) == 0)
            editor.replace(0, length, saved);
        else
            editor.replace(position, removed, added);
        QCOMPARE(editor.check.isDirty(), editor.text != saved);
    }
}

void TestUnsavedEditCheck::typingAndDeletingInALongText_readsAlmostNothing()
{
    QString saved;
    for (int line = 0; line < 100000; ++line)
        saved += QStringLiteral("line %1 of a long file\n").arg(line);
    Editor editor(saved);
    const qsizetype middle = saved.size() / 2;
    for (int key = 0; key < 100; ++key) {
        QVERIFY(editor.replace(middle + key, 0, QStringLiteral("x")));
    }
    for (int key = 99; key >= 0; --key)
        editor.replace(middle + key, 1, QString());
    QVERIFY(!editor.check.isDirty());
    QCOMPARE(editor.charactersRead, qsizetype(0));

    // A letter changed near the top and one near the end: each key that restores one of them reads
    // no more than the span between the two.
    editor.replace(10, 1, QStringLiteral("Z"));
    editor.replace(saved.size() - 10, 1, QStringLiteral("Z"));
    editor.charactersRead = 0;
    editor.replace(middle, 1, QStringLiteral("Q"));
    editor.replace(middle, 1, saved.mid(middle, 1));
    QVERIFY(editor.check.isDirty());
    QVERIFY(editor.charactersRead < 10000);
    editor.charactersRead = 0;
    editor.replace(10, 1, saved.mid(10, 1));
    QVERIFY(editor.check.isDirty());
    editor.replace(saved.size() - 10, 1, saved.mid(saved.size() - 10, 1));
    QVERIFY(!editor.check.isDirty());
    QVERIFY(editor.charactersRead <= 2 * saved.size());
}

QTEST_GUILESS_MAIN(TestUnsavedEditCheck)
#include "tst_unsavededitcheck.moc"
