/*
 * Checks ConfirmationAlert::ask by opening it over a shown window and answering it from a
 * zero-delay timer, which fires only once the alert's modal loop is running and finds the alert as
 * the active modal widget. The first test clicks each button or presses Escape, then checks the
 * returned index, the heading, the informative text, the labels, and that no button shows an icon.
 * The second presses Return or Escape on the focused button, checks which choice each key picks,
 * and checks that only destructive buttons take the destructive text colour.
 */
#include "components/ConfirmationAlert.h"
#include "theme/AppPalette.h"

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
    void returnAndEscape_takeTheChoiceThatLosesNothing_data();
    void returnAndEscape_takeTheChoiceThatLosesNothing();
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
    // The timer is queued before ask blocks, so the lambda runs inside the alert's event loop;
    // capturing by reference fills the locals that are checked after ask returns.
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        informative = box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            labels << button->text();
            icons = icons || !button->icon().isNull();
            // Matching by label clicks at most one button; in the Escape row no label is empty, so
            // nothing is clicked here.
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
    // The answer is the position in the choice list: Save 0, Discard 1, Cancel 2, with Escape
    // resolving to Cancel, the reject-role choice.
    QCOMPARE(chosen, answer);
    QCOMPARE(text, QStringLiteral("Unsaved changes"));
    QCOMPARE(informative, QStringLiteral("Save or discard changes before the window closes."));
    // Sorting makes the comparison independent of the order in which buttons() lists them.
    labels.sort();
    QCOMPARE(labels, (QStringList{"Cancel", "Discard", "Save"}));
    QVERIFY(!icons);
}

using Choices = QList<ConfirmationAlert::Choice>;

void TestConfirmationAlert::returnAndEscape_takeTheChoiceThatLosesNothing_data()
{
    QTest::addColumn<Choices>("choices");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    const Choices overwrite{{QStringLiteral("Overwrite"), QMessageBox::DestructiveRole},
                            {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    const Choices guard{{QStringLiteral("Save"), QMessageBox::AcceptRole},
                        {QStringLiteral("Discard"), QMessageBox::DestructiveRole},
                        {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    // The panes must go: staying is no choice, saving loses nothing.
    const Choices mustGo{{QStringLiteral("Save"), QMessageBox::AcceptRole},
                         {QStringLiteral("Discard"), QMessageBox::DestructiveRole}};
    const Choices harmless{{QStringLiteral("Save"), QMessageBox::AcceptRole},
                           {QStringLiteral("Cancel"), QMessageBox::RejectRole}};
    for (const auto& [name, key] :
         {std::pair{"Return", int(Qt::Key_Return)}, std::pair{"Escape", int(Qt::Key_Escape)}}) {
        // Each choice set gets a Return row and an Escape row expecting the same index, so both
        // keys land on the choice that loses nothing: Cancel at 1 for overwrite, Cancel at 2 for
        // the guard, and Save at 0 when there is no cancel.
        QTest::addRow("overwrite, %s", name) << overwrite << key << 1;
        QTest::addRow("save/discard/cancel, %s", name) << guard << key << 2;
        QTest::addRow("save/discard, %s", name) << mustGo << key << 0;
    }
    // Without anything to lose the first choice stays the default.
    QTest::newRow("save again, Return") << harmless << int(Qt::Key_Return) << 0;
    // Here the keys split: Return picks Save at 0 and Escape picks Cancel at 1.
    QTest::newRow("save again, Escape") << harmless << int(Qt::Key_Escape) << 1;
}

void TestConfirmationAlert::returnAndEscape_takeTheChoiceThatLosesNothing()
{
    QFETCH(Choices, choices);
    QFETCH(int, key);
    QFETCH(int, answer);
    QWidget window;
    window.show();
    QColor destructiveText;
    QColor otherText;
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons()) {
            // otherText keeps the colour of whichever non-destructive button comes last; the check
            // only needs it to differ from the destructive one.
            const bool destructive = box->buttonRole(button) == QMessageBox::DestructiveRole;
            (destructive ? destructiveText : otherText) = button->palette().color(QPalette::ButtonText);
        }
        // The key goes where the user's would: to the focused button, then up to the alert.
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focus, Qt::Key(key));
    });
    QCOMPARE(ConfirmationAlert::ask(&window, QStringLiteral("Heading"), QString(), choices), answer);
    const bool hasDestructive = std::any_of(
        choices.begin(), choices.end(), [](const auto& c) { return c.role == QMessageBox::DestructiveRole; });
    // Colours are compared only when a destructive choice exists, since otherwise destructiveText
    // stays a default-constructed, invalid QColor.
    if (hasDestructive) {
        QCOMPARE(destructiveText, AppPalette::destructive().resolve(&window));
        QVERIFY(otherText != destructiveText);
    }
}

// QTEST_MAIN supplies the QApplication that activeModalWidget and the modal alerts need.
QTEST_MAIN(TestConfirmationAlert)
#include "tst_confirmationalert.moc"
