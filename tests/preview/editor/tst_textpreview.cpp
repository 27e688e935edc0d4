#include "components/ThinScroller.h"
#include "preview/editor/TextPreview.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations made on a thread while it has `countingHere` set, through the operator new below.
thread_local bool countingHere = false;
std::atomic<qint64> counted{0};

} // namespace

void* operator new(std::size_t size)
{
    if (countingHere)
        counted.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

// Read-only text of no known kind scrolls like the other text views: thin overlay scrollers over the
// text, no desktop scroll bars beside it.
class TestTextPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrollsWithThinOverlayScrollers();
    void takesALongTextWithoutAllocatingPerLine();
};

void TestTextPreview::scrollsWithThinOverlayScrollers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Makefile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i)
        file.write(QByteArray("target") + QByteArray::number(i) + ": " + QByteArray(300, 'x') + '\n');
    file.close();

    TextPreview preview(QUrl::fromLocalFile(file.fileName()));
    preview.resize(400, 300);
    preview.show();
    QTRY_VERIFY(preview.isLoaded());
    QPlainTextEdit* text = preview.textView();
    QVERIFY(!text->verticalScrollBar()->isVisible());
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    // The text keeps the whole width and height of the pane.
    QCOMPARE(text->viewport()->width(), text->width());
    QCOMPARE(text->viewport()->height(), text->height());

    const QList<ThinScroller*> scrollers = text->findChildren<ThinScroller*>();
    QCOMPARE(scrollers.size(), 2);
    for (ThinScroller* scroller : scrollers) {
        QScrollBar* own =
            scroller->orientation() == Qt::Vertical ? text->verticalScrollBar() : text->horizontalScrollBar();
        QTRY_VERIFY(own->maximum() > 0);
        QTRY_COMPARE(scroller->maximum(), own->maximum());
        QVERIFY(scroller->isVisible());
        scroller->setValue(scroller->maximum() / 2);
        QCOMPARE(own->value(), scroller->maximum() / 2);
    }
}

// Every line of a document holds an object of its own to lay it out in, made the first time anything
// asks for it; the view asks for all of them when it takes the document. Made on the window's thread,
// the thousands of lines of a text read up to the cap stalled it on fresh memory: the window's thread
// may allocate for what it shows, not for every line.
void TestTextPreview::takesALongTextWithoutAllocatingPerLine()
{
    constexpr int lines = 20000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("data.out")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < lines; ++i)
        file.write(QByteArray("line ") + QByteArray::number(i) + '\n');
    file.close();

    TextPreview preview(QUrl::fromLocalFile(file.fileName()));
    preview.resize(400, 300);
    preview.show();
    counted = 0;
    countingHere = true;
    QTRY_VERIFY(preview.isLoaded());
    countingHere = false;
    QCOMPARE(preview.textView()->document()->blockCount(), lines + 1);
    QVERIFY2(counted < lines / 10,
             qPrintable(QString::number(counted.load()) + QStringLiteral(" allocations")));
    // What is shown is laid out and drawn as before.
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QTextBlock first = preview.textView()->document()->firstBlock();
    QCOMPARE(first.text(), QStringLiteral("line 0"));
    QVERIFY(preview.textView()->document()->documentLayout()->blockBoundingRect(first).height() > 0);
}

QTEST_MAIN(TestTextPreview)
#include "tst_textpreview.moc"
