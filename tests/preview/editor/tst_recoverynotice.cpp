// The restore notice's two actions are buttons: they look like buttons and Return, keypad Enter and
// Space each press the focused one once.
#include "preview/editor/RecoveryNotice.h"
#include "theme/FocusRing.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestRecoveryNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each of the two buttons is crossed with the three keys, giving six rows; the key and
    // modifiers are stored as plain ints and cast back to their Qt types when clicked.
    void keys_pressTheFocusedButtonOnce_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (bool restore : {true, false}) {
            const char* name = restore ? "Restore" : "Discard";
            QTest::addRow("%s, Return", name) << restore << int(Qt::Key_Return) << int(Qt::NoModifier);
            QTest::addRow("%s, keypad Enter", name)
                << restore << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
            QTest::addRow("%s, Space", name) << restore << int(Qt::Key_Space) << int(Qt::NoModifier);
        }
    }
    void keys_pressTheFocusedButtonOnce()
    {
        QFETCH(bool, restore);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        RecoveryNotice notice;
        notice.offer(QDateTime::currentDateTime(), false);
        notice.resize(600, 60);
        QVERIFY(QTest::qWaitForWindowActive(&notice));
        // The spies attach after offer(), so only signals emitted by the key press are counted.
        QSignalSpy restored(&notice, &RecoveryNotice::restoreRequested);
        QSignalSpy discarded(&notice, &RecoveryNotice::discardRequested);
        QToolButton* button = restore ? notice.restoreButton() : notice.discardButton();
        button->setFocus(Qt::TabFocusReason);
        // Focus may arrive only after events are processed, so it is polled before the key goes
        // in.
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Both spies are checked, so a press that fires the wrong action, or either one twice,
        // fails.
        QCOMPARE(restored.count(), restore ? 1 : 0);
        QCOMPARE(discarded.count(), restore ? 0 : 1);
    }

    // Framed at rest, not words that only show a button under the pointer.
    void buttons_lookLikeButtons()
    {
        // autoRaise is read straight off each button, so this notice is never shown.
        RecoveryNotice notice;
        for (QToolButton* button : {notice.restoreButton(), notice.discardButton()})
            QVERIFY(!button->autoRaise());
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRecoveryNotice)
#include "tst_recoverynotice.moc"
