#include "components/SlicedPaste.h"
#include "platform/BackgroundTask.h"
#include "support/EventQuiet.h"
#include "support/WorkerGate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString textOf(const QTextDocument& document)
{
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

QString lines(int count, const QString& word, const QString& lineBreak = QStringLiteral("\n"))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += word + QString::number(i) + lineBreak;
    return text;
}

} // namespace

// A long paste into a plain-text edit, the removal of a long selection it replaces included, goes in a
// slice per turn as one step of undo; what the edit will hold once it is in can be told at any point.
class TestSlicedPaste : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paste_data();
    void paste();
    void lineBreakCount_data();
    void lineBreakCount();
    void fetchedText_data();
    void fetchedText();
};

void TestSlicedPaste::paste_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<QString>("pasted");
    const QString longText = lines(20'000, QStringLiteral("old line "));
    const QString pasted = lines(8000, QStringLiteral("a\r\n")) + lines(8000, QStringLiteral("b\r")) +
                           lines(8000, QStringLiteral("c"), QString(QChar::ParagraphSeparator)) +
                           QStringLiteral("end");
    QTest::newRow("a long text at the caret") << longText << 100 << 100 << pasted;
    QTest::newRow("a long text over a long selection")
        << longText << 50 << int(longText.size()) - 50 << pasted;
    QTest::newRow("a short text over a long selection")
        << longText << 0 << int(longText.size()) << QStringLiteral("x");
    QTest::newRow("a long text over a short selection") << longText << 10 << 20 << pasted;
}

void TestSlicedPaste::paste()
{
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(QString, pasted);
    QPlainTextEdit edit;
    edit.setPlainText(before);
    edit.document()->setUndoRedoEnabled(true);
    edit.document()->clearUndoRedoStacks();
    QTextCursor cursor(edit.document());
    cursor.setPosition(selectFrom);
    cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    SlicedPaste paste(&edit);
    paste.setSliceLength(SlicedPaste::minimumSliceLength);

    paste.paste(pasted);
    // Nothing of it in the call: neither the text nor the removal of a long selection it replaces.
    QVERIFY(paste.isPasting());
    const bool longSelection = selectTo - selectFrom > SlicedPaste::atOnceLength;
    QCOMPARE(textOf(*edit.document()),
             longSelection ? before : before.left(selectFrom) + before.mid(selectTo));
    QVERIFY(edit.isReadOnly());
    // Every copy taken on the way is what the edit holds at the end.
    QStringList copies{paste.textOnceDone().text()};
    QSignalSpy finished(&paste, &SlicedPaste::finished);
    int turns = 0;
    while (paste.isPasting()) {
        QCoreApplication::processEvents();
        if (++turns % 7 == 0)
            copies << paste.textOnceDone().text();
    }
    QVERIFY2(turns > 3, qPrintable(QString::number(turns)));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    const QString after = textOf(*edit.document());
    for (const QString& copy : std::as_const(copies))
        QCOMPARE(copy, after);
    QString expected = pasted;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QCOMPARE(after, before.left(selectFrom) + expected + before.mid(selectTo));
    QCOMPARE(paste.textOnceDone().text(), after);
    QCOMPARE(edit.textCursor().position(), selectFrom + int(expected.size()));
    QVERIFY(!edit.isReadOnly());
    // One step of undo gives the text back.
    edit.document()->undo();
    QCOMPARE(textOf(*edit.document()), before);
}

void TestSlicedPaste::lineBreakCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringLiteral("one line");
    QTest::newRow("LF") << QStringLiteral("a\nb\n");
    QTest::newRow("CRLF is one") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r");
    QTest::newRow("CR then CRLF") << QStringLiteral("a\r\r\nb");
    QTest::newRow("LF then CR") << QStringLiteral("a\n\rb");
    QTest::newRow("paragraph separator and frame marks")
        << QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b") + QChar(0xFDD0) +
               QStringLiteral("c") + QChar(0xFDD1);
}

void TestSlicedPaste::lineBreakCount()
{
    // As many as the edit makes of the text.
    QFETCH(QString, text);
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    QCOMPARE(SlicedPaste::lineBreakCount(text), qsizetype(document.blockCount() - 1));
}

// A text another program holds on the clipboard is fetched off the window's thread: until it comes the
// paste is under way (the edit takes no key, a copy of the text is the text as it is), and a change of
// the text or a paste that must end at once gives it up, so that what comes late goes nowhere.
void TestSlicedPaste::fetchedText_data()
{
    QTest::addColumn<QString>("comes");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("pasted");
    const QString longText = lines(20'000, QStringLiteral("fetched line "));
    const int text = int(X11Clipboard::Outcome::text);
    QTest::newRow("a short text") << QStringLiteral("short") << text << QString() << QStringLiteral("short");
    QTest::newRow("a long text") << longText << text << QString() << longText;
    // Qt's own read knows more forms of text; here it finds what the test put on the clipboard.
    QTest::newRow("no form of text read here")
        << QString() << int(X11Clipboard::Outcome::noText) << QString() << QStringLiteral("Qt's");
    QTest::newRow("no answer") << QString() << int(X11Clipboard::Outcome::noAnswer) << QString() << QString();
    QTest::newRow("the text changed meanwhile") << longText << text << QStringLiteral("change") << QString();
    QTest::newRow("completed meanwhile") << longText << text << QStringLiteral("complete") << QString();
}

void TestSlicedPaste::fetchedText()
{
    QFETCH(QString, comes);
    QFETCH(int, outcome);
    QFETCH(QString, meanwhile);
    QFETCH(QString, pasted);
    QGuiApplication::clipboard()->setText(QStringLiteral("Qt's"));
    const QString before = QStringLiteral("first\nsecond");
    QPlainTextEdit edit;
    edit.setPlainText(before);
    QTextCursor cursor(edit.document());
    cursor.setPosition(6);
    edit.setTextCursor(cursor);
    SlicedPaste paste(&edit);
    auto gate = std::make_shared<WorkerGate>();
    paste.setFetch([gate, comes, outcome](const std::atomic_bool&) {
        gate->wait();
        return X11Clipboard::Read{X11Clipboard::Outcome(outcome), comes};
    });
    QSignalSpy finished(&paste, &SlicedPaste::finished);
    paste.fetchClipboard(QClipboard::Clipboard, [&paste](const QString& text) { paste.paste(text); });
    QVERIFY(gate->arrived());
    QCoreApplication::processEvents();
    QVERIFY(paste.isPasting());
    QVERIFY(paste.isFetching());
    QVERIFY(edit.isReadOnly());
    QCOMPARE(paste.textOnceDone().text(), before);
    QCOMPARE(finished.count(), 0);

    QString expected = before.left(6) + pasted + before.mid(6);
    if (meanwhile == QLatin1String("change")) {
        QTextCursor(edit.document()).insertText(QStringLiteral("X"));
        expected = QStringLiteral("X") + before;
    } else if (meanwhile == QLatin1String("complete")) {
        paste.complete();
        expected = before;
    }
    if (!meanwhile.isEmpty()) {
        QVERIFY(!paste.isPasting());
        QVERIFY(!edit.isReadOnly());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
    }
    gate->open();
    QVERIFY(QTest::qWaitFor([&] { return !paste.isPasting() && finished.count() > 0; }, 20000));
    // What came late is dropped; and nothing more follows: the fetch's worker is done and all it sent
    // has arrived.
    BackgroundTask::diskPool()->waitForDone();
    TestSupport::settle();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), meanwhile.isEmpty() && !pasted.isEmpty());
    QCOMPARE(textOf(*edit.document()), expected);
    QVERIFY(!edit.isReadOnly());
}

QTEST_MAIN(TestSlicedPaste)
#include "tst_slicedpaste.moc"
