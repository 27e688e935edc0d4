#include "settings/SegmentedPicker.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsStatusPill.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestSettingsRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRowEndsWithItsDivider();
    void longSubtitleWraps_controlStaysCentred();
    void secretField_alwaysMaskedAndFixedSize();
    void pill_growsInWidthOnly();
    void segmentedPicker_isOneTabStopAndArrowsChoose();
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

// The picker is one stop of the Tab key, its chosen option; the arrows choose the option beside it
// and take the focus with them, and a click never takes the focus at all.
void TestSettingsRows::segmentedPicker_isOneTabStopAndArrowsChoose()
{
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* picker = new SegmentedPicker(
        QStringLiteral("Appearance"),
        {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}, 240, &window);
    picker->move(0, 40);
    picker->setCurrentIndex(1);
    QSignalSpy chosen(picker, &SegmentedPicker::chosen);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(bool(picker->button(i)->focusPolicy() & Qt::TabFocus), i == 1);
    QCOMPARE(bool(picker->button(1)->focusPolicy() & Qt::ClickFocus), false);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(picker->button(1)->hasFocus());
    QTest::keyClick(picker->button(1), Qt::Key_Right);
    QCOMPARE(picker->currentIndex(), 2);
    QVERIFY(picker->button(2)->hasFocus());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().first().toInt(), 2);
    QTest::keyClick(picker->button(2), Qt::Key_Right); // the last option stays
    QCOMPARE(picker->currentIndex(), 2);
    QCOMPARE(chosen.count(), 1);
    QTest::keyClick(picker->button(2), Qt::Key_Left);
    QTest::keyClick(picker->button(1), Qt::Key_Left);
    QCOMPARE(picker->currentIndex(), 0);
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(bool(picker->button(0)->focusPolicy() & Qt::TabFocus), true);
    QCOMPARE(bool(picker->button(2)->focusPolicy() & Qt::TabFocus), false);
}

QTEST_MAIN(TestSettingsRows)
#include "tst_settingsrows.moc"
