#include "preview/editor/PlainTextFeeder.h"
#include "support/EventTurns.h"
#include "support/PaintCounter.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Counts the allocations of at least a given size, wherever they are made: a copy of a document's
// whole text is one (its buffer is allocated with malloc or realloc). Left out where a sanitizer keeps
// the allocator for itself.
// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRI_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KAVRI_ADDRESS_SANITIZER)
#define KAVRI_COUNTS_ALLOCATIONS 0
#else
#define KAVRI_COUNTS_ALLOCATIONS 1
namespace {
std::atomic<std::size_t> largeAllocationBytes{SIZE_MAX};
std::atomic<int> largeAllocations{0};
void noteAllocation(std::size_t bytes)
{
    if (bytes >= largeAllocationBytes.load(std::memory_order_relaxed))
        largeAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void __libc_free(void* pointer);
void* malloc(std::size_t size) noexcept
{
    noteAllocation(size);
    return __libc_malloc(size);
}
void* realloc(void* pointer, std::size_t size) noexcept
{
    noteAllocation(size);
    return __libc_realloc(pointer, size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
void free(void* pointer) noexcept
{
    __libc_free(pointer);
}
}
#endif

// A fill goes in over many event-loop turns in slices whose length follows the time each one took;
// wherever the slices end, the editor must hold what one setPlainText() of the same text gives.
class TestPlainTextFeeder : public QObject
{
    Q_OBJECT

private:
    // Records the lines laid out while the feeder has silenced the layout, that is while its pieces go
    // in or out: the view lays out what it shows and the last screenful (for its scroll range) only
    // once the layout speaks again.
    class MeasuredBlocks final : public QPlainTextDocumentLayout
    {
    public:
        using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
        QRectF blockBoundingRect(const QTextBlock& block) const override
        {
            if (signalsBlocked())
                measured << block.blockNumber();
            return QPlainTextDocumentLayout::blockBoundingRect(block);
        }
        mutable QList<int> measured;
    };

    // Colours the first character of every line it is asked to.
    class Colours final : public QSyntaxHighlighter
    {
    public:
        using QSyntaxHighlighter::QSyntaxHighlighter;
        int coloured = 0;

    protected:
        void highlightBlock(const QString& text) override
        {
            ++coloured;
            if (!text.isEmpty())
                setFormat(0, 1, QColor(Qt::red));
        }
    };

    static QStringList blocksOf(const QPlainTextEdit& edit)
    {
        QStringList blocks;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            blocks << b.text();
        return blocks;
    }

private Q_SLOTS:
    void fill_matchesOneSetPlainText_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("overALongText"); // the editor holds a long text already, which goes first
        // Units repeated until the text spans many slices: every slice end risks splitting a "\r\n"
        // or a surrogate pair.
        QTest::newRow("crlf and surrogate pairs") << QStringLiteral("a\r\n\U0001F600") << false;
        QTest::newRow("lone carriage returns") << QStringLiteral("line\rnext\n") << false;
        QTest::newRow("plain lines") << QStringLiteral("value = 42\n") << false;
        QTest::newRow("plain lines over a long text") << QStringLiteral("value = 42\n") << true;
    }
    void fill_matchesOneSetPlainText()
    {
        QFETCH(QString, unit);
        QFETCH(bool, overALongText);
        QString text;
        while (text.size() < 64 * PlainTextFeeder::minimumSliceLength)
            text += unit;

        QPlainTextEdit expected;
        expected.setPlainText(text);

        QPlainTextEdit edit;
        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength + 1);
        int done = 0;
        if (overALongText) {
            edit.setPlainText(QStringLiteral("old line\n").repeated(40000));
            feeder.fill(text, [&] { ++done; });
            // Let go of over turns, not in the call.
            QVERIFY(edit.document()->characterCount() > 1);
        } else {
            feeder.fill(text, [&] { ++done; });
        }
        QVERIFY(feeder.isFilling());
        QVERIFY(edit.isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 60000);
        QVERIFY(!feeder.isFilling());
        QVERIFY(!edit.isReadOnly());
        QCOMPARE(edit.document()->blockCount(), expected.document()->blockCount());
        QCOMPARE(blocksOf(edit), blocksOf(expected));
    }

    // The new text goes in after the old in slices, as a fill's would, with no fill of the whole: the
    // caret, the selection and the scroll stay, and nothing of it can be undone (it is the file's).
    // One that comes during a fill goes in after the fill's text.
    void append_addsOnlyTheNewTextKeepingThePlace()
    {
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        QString added;
        for (int i = 0; i < 2000; ++i)
            added += QStringLiteral("more %1\r\n\U0001F600\n").arg(i);

        QPlainTextEdit edit;
        edit.resize(400, 300);
        edit.show();
        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength + 1);
        int fills = 0;
        connect(&feeder, &PlainTextFeeder::fillStarted, this, [&fills] { ++fills; });
        int done = 0;
        feeder.fill(text, [&] { ++done; });
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 60000);
        QTextCursor caret(edit.document()->findBlockByNumber(1500));
        caret.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit.setTextCursor(caret);
        edit.centerCursor();
        const int scroll = edit.verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        feeder.append(added, [&] { ++done; });
        QVERIFY(feeder.isFilling());
        QVERIFY(edit.isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 60000);
        QPlainTextEdit expected;
        expected.setPlainText(text + added);
        QCOMPARE(blocksOf(edit), blocksOf(expected));
        QCOMPARE(fills, 1);
        QCOMPARE(edit.textCursor().selectionStart(), caret.selectionStart());
        QCOMPARE(edit.textCursor().selectionEnd(), caret.selectionEnd());
        QCOMPARE(edit.verticalScrollBar()->value(), scroll);
        QVERIFY(!edit.isReadOnly());
        QVERIFY(!edit.document()->isUndoAvailable());

        // During a fill: after its text, and each one's `done` once all of it is in.
        QList<int> order;
        feeder.fill(text, [&] { order << 1; });
        feeder.append(added, [&] { order << 2; });
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<int>{1, 2}), 60000);
        QCOMPARE(blocksOf(edit), blocksOf(expected));
    }

    // A slice that goes in below the last line on screen changes nothing there: the editor is not
    // repainted for it, but what is on screen is, and the scroll range ends where one
    // setPlainText() puts it.
    void fill_repaintsOnlyWhatIsOnScreen()
    {
        QString text;
        for (int line = 0; text.size() < 512 * PlainTextFeeder::minimumSliceLength; ++line)
            text += QStringLiteral("line %1 of the text\n").arg(line);

        QPlainTextEdit expected;
        expected.resize(300, 200);
        expected.setPlainText(text);
        expected.show();
        QVERIFY(QTest::qWaitForWindowExposed(&expected));

        QPlainTextEdit edit;
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QApplication::processEvents();
        // The block count of the editor's document at each paint of its viewport.
        QList<int> blocksWhenPainted;
        PaintCounter paints(edit.viewport(), [&] { blocksWhenPainted << edit.document()->blockCount(); });
        int slices = 0;
        connect(edit.document(), &QTextDocument::contentsChange, this, [&] { ++slices; });
        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength);
        // The window's own timers keep the event loop turning between slices, which lets each repaint
        // asked for go out before the next slice.
        QTimer ticker;
        ticker.start(1);
        bool done = false;
        feeder.fill(text, [&] { done = true; });
        // The first slice fills the screen and is painted.
        QTRY_VERIFY(blocksWhenPainted.size() > 0 && blocksWhenPainted.last() > 1);
        // Nothing in the slice timing is slowed down here, so many must go in below the screen.
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QApplication::processEvents();
        QVERIFY2(slices >= 8, qPrintable(QString::number(slices)));
        QVERIFY2(blocksWhenPainted.size() <= 4, qPrintable(QString::number(blocksWhenPainted.size())));
        QCOMPARE(edit.verticalScrollBar()->maximum(), expected.verticalScrollBar()->maximum());
        QCOMPARE(edit.document()->blockCount(), expected.document()->blockCount());
    }

    // Laying out the line an insertion or a removal ends on is not only wasted on a line nobody sees: once
    // the document's widest line is the last one and a piece ends with a line break, the layout takes
    // the new empty line for the widest, finds it narrower and measures every line of the document
    // again, a stall of a tenth of a second and tens of megabytes at a few million characters. No line
    // is laid out as the pieces go in or out, and no piece ends on a line break before the end of the
    // text.
    void fillAndDrain_layOutNoLineAsPiecesGoInOrOut()
    {
        QString text;
        for (int line = 0; text.size() < 256 * PlainTextFeeder::minimumSliceLength; ++line)
            text += QStringLiteral("line %1\n").arg(line % 10 + 1000);
        // Every line takes 10 characters: pieces of any multiple of the shortest slice would end on a
        // line break.
        QCOMPARE(text.size() % 10, 0);
        auto* document = new QTextDocument;
        auto* layout = new MeasuredBlocks(document);
        document->setDocumentLayout(layout);
        QPlainTextEdit edit;
        edit.setDocument(document);
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QList<int> pieceEnds;
        connect(document, &QTextDocument::contentsChange, this, [&](int position, int, int added) {
            if (added > 0)
                pieceEnds << position + added;
        });
        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength * 5 / 2);
        bool done = false;
        feeder.fill(text, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(edit.toPlainText(), text);
        QVERIFY2(layout->measured.isEmpty(), qPrintable(QString::number(layout->measured.size())));
        QVERIFY2(pieceEnds.size() > 8, qPrintable(QString::number(pieceEnds.size())));
        for (int end : std::as_const(pieceEnds)) {
            if (end < text.size())
                QVERIFY2(text.at(end - 1) != QLatin1Char('\n'), qPrintable(QString::number(end)));
        }

        // Letting the text go is news to nobody: a highlighter would colour the line each removal ends on
        // again, laying it out.
        Colours colours(document);
        QTRY_VERIFY(colours.coloured > 0);
        colours.coloured = 0;
        layout->measured.clear();
        done = false;
        feeder.drain([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(document->characterCount(), 1);
        QVERIFY2(layout->measured.isEmpty(), qPrintable(QString::number(layout->measured.size())));
        QCOMPARE(colours.coloured, 0);
    }

    void longTextRemoved_isNeverCopiedWhole_data()
    {
        QTest::addColumn<bool>("drain");
        QTest::newRow("a fill over a long text (a revert, a reload)") << false;
        QTest::newRow("a drain") << true;
    }
    // A document without undo copies what is left of its text into a new buffer once enough was
    // removed: removed a slice at a time, a long text was copied whole slice after slice (a revert of
    // 15 MB held the window for tens of seconds). Taking a long text out allocates nothing near its
    // size.
    void longTextRemoved_isNeverCopiedWhole()
    {
#if KAVRI_COUNTS_ALLOCATIONS
        QFETCH(bool, drain);
        // About 4 MB of buffer, a little under the power of two its growth rounds it up to: the
        // document copies its text only when the buffer is that full.
        const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
        QString text;
        while (text.size() < 2'000'000)
            text += line;
        QPlainTextEdit edit;
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        {
            QTextCursor cursor(edit.document());
            cursor.insertText(text);
        }
        edit.document()->setUndoRedoEnabled(false);
        text.clear();
        PlainTextFeeder feeder(&edit);
        bool done = false;
        largeAllocations = 0;
        largeAllocationBytes = 2 * 1024 * 1024;
        if (drain)
            feeder.drain([&] { done = true; });
        else
            feeder.fill(QStringLiteral("short\n"), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        largeAllocationBytes = SIZE_MAX;
        QCOMPARE(edit.document()->toPlainText(), drain ? QString() : QStringLiteral("short\n"));
        QCOMPARE(largeAllocations.load(), 0);
        QVERIFY(!edit.document()->isUndoAvailable());
#else
        QSKIP("the allocator is the sanitizer's");
#endif
    }

    // A long document let go in one piece holds the window: a drain removes it a slice per turn from
    // the next turn on, waits while another editor is being filled, and says once when it is empty.
    void drain_emptiesSliceBySliceAfterAnyFillUnderWay()
    {
        QString text;
        while (text.size() < 64 * PlainTextFeeder::minimumSliceLength)
            text += QStringLiteral("line of the text\n");
        QPlainTextEdit edit;
        edit.document()->setUndoRedoEnabled(true);
        edit.setPlainText(text);
        QPlainTextEdit other;
        PlainTextFeeder otherFeeder(&other);
        otherFeeder.setSliceLength(PlainTextFeeder::minimumSliceLength);
        // The lengths the document had, polled every millisecond: it reports no removal.
        QList<int> lengths;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (lengths.isEmpty() || lengths.last() != edit.document()->characterCount())
                lengths << edit.document()->characterCount();
        });
        int removals = 0;
        connect(edit.document(), &QTextDocument::contentsChange, this, [&] { ++removals; });
        qsizetype lengthWhenOtherDone = -1;
        otherFeeder.fill(text, [&] { lengthWhenOtherDone = edit.document()->characterCount() - 1; });
        QVERIFY(otherFeeder.isFilling());

        PlainTextFeeder feeder(&edit);
        feeder.setSliceLength(PlainTextFeeder::minimumSliceLength);
        int done = 0;
        feeder.drain([&] { ++done; });
        poll.start(1);
        QVERIFY(feeder.isDraining());
        QCOMPARE(edit.document()->characterCount() - 1, text.size());
        // Nothing goes while the other editor fills.
        QTRY_VERIFY_WITH_TIMEOUT(lengthWhenOtherDone >= 0, 60000);
        QCOMPARE(lengthWhenOtherDone, text.size());
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 60000);
        QVERIFY(!feeder.isDraining());
        QCOMPARE(edit.document()->characterCount(), 1);
        QCOMPARE(removals, 0);
        QVERIFY2(lengths.size() > 2, qPrintable(QString::number(lengths.size())));
        // Nothing of the text went into the undo history.
        QVERIFY(!edit.document()->isUndoAvailable());
        // No fill is under way any more, so a step left behind would come on the next turns.
        TestSupport::runTurns();
        QCOMPARE(done, 1);
    }
};

QTEST_MAIN(TestPlainTextFeeder)
#include "tst_plaintextfeeder.moc"
