#include "preview/editor/SlicedTextCopy.h"

#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

class TestSlicedTextCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longLine_isReadOverSeveralTurns_andWhole_data();
    void longLine_isReadOverSeveralTurns_andWhole();
    void editDuringALongLine_givesTheTextAsItEnds();
    void complete_readsTheRestAtOnce();
};

namespace {

QString longLine(qsizetype length)
{
    QString line;
    line.reserve(length);
    // A pair of surrogates every few characters, so that slices end between their halves too.
    const QString pattern = QStringLiteral("{\"k\":[1,2],\"s\":\"a\U0001F600b\"},");
    while (line.size() < length)
        line += pattern;
    line.truncate(length);
    return line;
}

QString copyOf(QTextDocument& document, int* slices = nullptr)
{
    std::optional<QString> copied;
    SlicedTextCopy copy(&document, [&](QString text) { copied = std::move(text); });
    if (!QTest::qWaitFor([&] { return copied.has_value(); }, 20000))
        return QStringLiteral("<no copy>");
    if (slices)
        *slices = copy.sliceCount();
    return *copied;
}

} // namespace

void TestSlicedTextCopy::longLine_isReadOverSeveralTurns_andWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("longestLine");
    const int n = SlicedTextCopy::sliceCharacters;
    QTest::newRow("one line") << longLine(3 * n + 5) << 3 * n + 5;
    QTest::newRow("short lines around a long one")
        << QStringLiteral("a\nbc\n") + longLine(4 * n) + QStringLiteral("\n\nlast") << 4 * n;
    QTest::newRow("two long lines") << longLine(2 * n + 1) + QLatin1Char('\n') + longLine(2 * n + 1)
                                    << 2 * n + 1;
    QTest::newRow("ends with a line break") << longLine(3 * n) + QLatin1Char('\n') << 3 * n;
}

// A slice reads at most a bounded number of a line's characters: a line of many megabytes read whole in
// one turn held the window for half a second.
void TestSlicedTextCopy::longLine_isReadOverSeveralTurns_andWhole()
{
    QFETCH(QString, text);
    QFETCH(int, longestLine);
    QTextDocument document;
    document.setPlainText(text);
    int slices = 0;
    QCOMPARE(copyOf(document, &slices), text);
    QVERIFY2(slices > longestLine / SlicedTextCopy::sliceCharacters,
             qPrintable(QStringLiteral("%1 slices").arg(slices)));
}

void TestSlicedTextCopy::editDuringALongLine_givesTheTextAsItEnds()
{
    const QString text = QStringLiteral("head\n") + longLine(4 * SlicedTextCopy::sliceCharacters);
    QTextDocument document;
    // A document reports its changes once it has a layout, as every document a file is edited in has.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    std::optional<QString> copied;
    SlicedTextCopy copy(&document, [&](QString t) { copied = std::move(t); });
    QVERIFY(QTest::qWaitFor([&] { return copy.sliceCount() >= 2 || copied; }));
    QVERIFY(!copied);
    // Before the part copied, and after it.
    QTextCursor cursor(&document);
    cursor.setPosition(7);
    cursor.insertText(QStringLiteral("EARLY"));
    cursor.setPosition(document.characterCount() - 10);
    cursor.insertText(QStringLiteral("LATE\n"));
    QVERIFY(QTest::qWaitFor([&] { return copied.has_value(); }, 20000));
    QCOMPARE(*copied, document.toPlainText());
}

void TestSlicedTextCopy::complete_readsTheRestAtOnce()
{
    const QString text = longLine(3 * SlicedTextCopy::sliceCharacters) + QStringLiteral("\nend");
    QTextDocument document;
    document.setPlainText(text);
    std::optional<QString> copied;
    SlicedTextCopy copy(&document, [&](QString t) { copied = std::move(t); });
    copy.complete();
    QVERIFY(copied);
    QCOMPARE(*copied, text);
    QVERIFY(!copy.isCopying());
}

QTEST_MAIN(TestSlicedTextCopy)
#include "tst_slicedtextcopy.moc"
