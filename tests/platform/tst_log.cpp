#include "platform/Log.h"

#include <QTest>

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void loggableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text as it stands")
            << QStringLiteral("engine ready %1 %s") << QStringLiteral("engine ready %1 %s");
        QTest::newRow("a line break cannot start a forged line")
            << QStringLiteral("bad\n[sidecar] error: forged")
            << QStringLiteral("bad\\n[sidecar] error: forged");
        QTest::newRow("controls and separators escaped")
            << QStringLiteral("a\rb\tc\x1b[31m\x7f\u0085\u2028\u2029")
            << QStringLiteral("a\\rb\\tc\\x1b[31m\\x7f\\u0085\\u2028\\u2029");
        QTest::newRow("backslashes doubled, so escapes stay readable")
            << QStringLiteral("C:\\n") << QStringLiteral("C:\\\\n");
        QTest::newRow("NUL") << QString(QChar(0)) << QStringLiteral("\\x00");
        QTest::newRow("200 characters kept whole")
            << QString(200, QLatin1Char('a')) << QString(200, QLatin1Char('a'));
        QTest::newRow("longer text cut with its length")
            << QString(10 * 1024 * 1024, QLatin1Char('a'))
            << QString(200, QLatin1Char('a')) + QStringLiteral("\u2026 (10485760 characters)");
        QTest::newRow("a cut never splits a surrogate pair")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\U0001F600 and more")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\u2026 (210 characters)");
        QTest::newRow("non-ASCII text kept") << QStringLiteral("Zoë ✓") << QStringLiteral("Zoë ✓");
    }
    void loggableText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::loggableText(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
