#include "components/ConfirmationAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

// The shared alert of the unsaved-edits guards and the overwrite questions: heading as its visible
// text, words-only buttons, and which answer the caller gets back.
class TestConfirmationAlert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ask_returnsTheChosenButton_data();
    void ask_returnsTheChosenButton();
};

void TestConfirmationAlert::ask_returnsTheChosenButton_data()
{
    QTest::addColumn<QString>("click"); // empty: the alert is dismissed with Escape
    QTest::addColumn<int>("answer");
    QTest::newRow("Save") << "Save" << 0;
    QTest::newRow("Discard") << "Discard" << 1;
    QTest::newRow("Cancel") << "Cancel" << 2;
    QTest::newRow("Escape") << "" << 2;
}

void TestConfirmationAlert::ask_returnsTheChosenButton()
{
    QFETCH(QString, click);
    QFETCH(int, answer);
    QWidget window;
    window.show();
    QString text;
    QString informative;
    QStringList labels;
    bool icons = false;
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        informative = box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            labels << button->text();
            icons = icons || !button->icon().isNull();
            if (button->text() == click)
                button->click();
        }
        if (click.isEmpty())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    const int chosen =
        ConfirmationAlert::ask(&window, ConfirmationAlert::unsavedChangesHeading,
                               QStringLiteral("Save or discard changes before the window closes."),
                               {{QStringLiteral("Save"), QMessageBox::AcceptRole},
                                {QStringLiteral("Discard"), QMessageBox::DestructiveRole},
                                {QStringLiteral("Cancel"), QMessageBox::RejectRole}});
    QCOMPARE(chosen, answer);
    QCOMPARE(text, QStringLiteral("Unsaved changes"));
    QCOMPARE(informative, QStringLiteral("Save or discard changes before the window closes."));
    labels.sort();
    QCOMPARE(labels, (QStringList{"Cancel", "Discard", "Save"}));
    QVERIFY(!icons);
}

QTEST_MAIN(TestConfirmationAlert)
#include "tst_confirmationalert.moc"
