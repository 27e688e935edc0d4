#include "components/ThinScroller.h"
#include "preview/editor/TextPreview.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

// Read-only text of no known kind scrolls like the other text views: thin overlay scrollers over the
// text, no desktop scroll bars beside it.
class TestTextPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrollsWithThinOverlayScrollers();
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

QTEST_MAIN(TestTextPreview)
#include "tst_textpreview.moc"
