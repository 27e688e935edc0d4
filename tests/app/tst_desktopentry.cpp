#include <QFile>
#include <QHash>
#include <QIcon>
#include <QSvgRenderer>
#include <QTest>

// The launcher entry is what makes the desktop hand "kavri:" addresses (the sign-in callback) to Kavri.
class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entry_registersTheKavriScheme();
    void icon_renders();
};

void TestDesktopEntry::entry_registersTheKavriScheme()
{
    QFile file(QStringLiteral(KAVRI_PACKAGING_DIR "/kavri.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QHash<QString, QString> keys;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Kavri"));
    // %u: the desktop passes at most one address, which the app takes as its only argument.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("kavri %u"));
    QVERIFY(keys.value(QStringLiteral("MimeType"))
                .split(QLatin1Char(';'))
                .contains(QStringLiteral("x-scheme-handler/kavri")));
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("kavri"));
}

void TestDesktopEntry::icon_renders()
{
    QSvgRenderer renderer(QStringLiteral(KAVRI_PACKAGING_DIR "/kavri.svg"));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), QSize(256, 256));
    // The same icon is built into the app as its window icon.
    QVERIFY(!QIcon(QStringLiteral(":/app/kavri.svg")).pixmap(64, 64).isNull());
}

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
