#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsStatusPill.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestSettingsRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRowEndsWithItsDivider();
    void longSubtitleWraps_controlStaysCentred();
    void secretField_alwaysMaskedAndFixedSize();
    void pill_growsInWidthOnly();
};

void TestSettingsRows::everyRowEndsWithItsDivider()
{
    SettingsRows rows;
    for (int i = 0; i < 3; ++i)
        rows.addRow(new SettingsRow(QStringLiteral("Row %1").arg(i), QStringLiteral("Subtitle"), nullptr));
    rows.show();
    rows.resize(600, rows.sizeHint().height());
    QVERIFY(QTest::qWaitForWindowExposed(&rows));
    QCOMPARE(rows.rows().size(), 3);
    for (QWidget* w : rows.rows()) {
        auto* row = static_cast<SettingsRow*>(w);
        QVERIFY(row->divider()->isVisible());
        QCOMPARE(row->divider()->height(), 1);
        QCOMPARE(row->divider()->geometry().bottom(), row->height() - 1);
    }
    // No line above the first row: its content starts with the row's own padding.
    QCOMPARE(static_cast<SettingsRow*>(rows.rows().first())->titleLabel()->y(), 16);
}

void TestSettingsRows::longSubtitleWraps_controlStaysCentred()
{
    auto* button = new QPushButton(QStringLiteral("Restart"));
    SettingsRow shortRow(QStringLiteral("Title"), QStringLiteral("Short"),
                         new QPushButton(QStringLiteral("Restart")));
    SettingsRow longRow(QStringLiteral("Title"),
                        QString(QStringLiteral("A long explanation that wraps. ")).repeated(12), button);
    for (SettingsRow* row : {&shortRow, &longRow}) {
        row->resize(500, row->heightForWidth(500));
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row));
    }
    QVERIFY(longRow.height() > shortRow.height() + 20);
    const int textMiddle =
        (longRow.titleLabel()->geometry().top() + longRow.subtitleLabel()->geometry().bottom()) / 2;
    QVERIFY(qAbs(button->geometry().center().y() - textMiddle) <= 2);
    QVERIFY(longRow.subtitleLabel()->wordWrap());
}

void TestSettingsRows::secretField_alwaysMaskedAndFixedSize()
{
    SettingsSecretField field(QStringLiteral("sk-..."));
    field.setText(QString(500, QLatin1Char('x')));
    QCOMPARE(field.echoMode(), QLineEdit::Password);
    QCOMPARE(field.size(), QSize(290, 32));
    QCOMPARE(field.sizeHint().height() <= 32 || field.maximumHeight() == 32, true);
    QVERIFY(field.inputMethodHints() & Qt::ImhSensitiveData);
    QVERIFY(field.inputMethodHints() & Qt::ImhHiddenText);
    QCOMPARE(field.accessibleName(), QStringLiteral("sk-..."));
}

void TestSettingsRows::pill_growsInWidthOnly()
{
    SettingsStatusPill shortPill(QStringLiteral("Missing"), AppPalette::systemYellow());
    SettingsStatusPill longPill(QStringLiteral("A much longer status title"), AppPalette::systemYellow());
    QCOMPARE(shortPill.sizeHint().height(), 24);
    QCOMPARE(longPill.sizeHint().height(), 24);
    QVERIFY(longPill.sizeHint().width() > shortPill.sizeHint().width());
}

QTEST_MAIN(TestSettingsRows)
#include "tst_settingsrows.moc"
