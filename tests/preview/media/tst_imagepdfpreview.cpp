/*
 * Tests the image and PDF preview widgets against files in a temporary directory. initTestCase
 * makes a real PNG, a large JPEG and a two-page PDF once, and makeFixture makes corrupt,
 * mislabelled, missing and FIFO files for each row. Each data-driven test builds a preview, shows
 * it, expects the loading state at once, then waits up to 20 seconds for loaded or failed. Failure
 * rows check the ContentUnavailableView's title and that its description is the file name. Success
 * rows check the fitted image geometry, or the PDF view's page count and modes, and
 * pdfPagesStandApart checks pixel colours around each painted page.
 */
#include "components/ThinScroller.h"
#include "preview/ContentUnavailableView.h"
#include "preview/media/ImagePreview.h"
#include "preview/media/PDFPreview.h"
#include "preview/media/PdfPagesView.h"
#include "theme/AppPalette.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(ImagePreview::State)
Q_DECLARE_METATYPE(PDFPreview::LoadState)

class TestImagePdfPreview : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files made in initTestCase stay available to every
    // row of every test.
    QTemporaryDir m_dir;

    // Returns an empty string when the file cannot be opened for writing; callers turn that into a
    // setup failure through QVERIFY(!path.isEmpty()).
    QString writeText(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return path;
    }
    // A pipe with no writer: opening it for reading would block for good.
    QString makeFixture(const QString& name, const QByteArray& bytes)
    {
        // "<pipe>" is a marker in the data tables rather than content; if mkfifo fails, for
        // example because the FIFO already exists, the empty path fails the row.
        if (bytes == "<pipe>") {
            const QString path = m_dir.filePath(name);
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
        }
        // Empty bytes means the path is used as it is: either a file made in initTestCase or one
        // that never exists, such as "missing.png" or "gone.pdf".
        return bytes.isEmpty() ? m_dir.filePath(name) : writeText(name, bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::red);
        // 40 by 20 gives the 2:1 aspect that image() checks for small.png.
        QVERIFY(small.save(m_dir.filePath("small.png")));
        // 4000 by 3000 gives the 4:3 aspect checked later and is far larger than the 400-pixel
        // view, so the decode must be scaled down.
        QImage big(4000, 3000, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save(m_dir.filePath("big.jpg"), "JPG", 50));

        // The writer starts on page one and newPage adds the second, so pdf() can expect exactly
        // two pages; the painter finishes the file when it goes out of scope.
        QPdfWriter writer(m_dir.filePath("two-pages.pdf"));
        QPainter painter(&writer);
        painter.drawText(100, 100, "first");
        writer.newPage();
        painter.drawText(100, 100, "second");
    }

    void image_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ImagePreview::State>("state");
        QTest::newRow("small png") << "small.png" << QByteArray() << ImagePreview::State::loaded;
        QTest::newRow("large jpeg") << "big.jpg" << QByteArray() << ImagePreview::State::loaded;
        QTest::newRow("corrupt png") << "broken.png" << QByteArray("not an image at all")
                                     << ImagePreview::State::failed;
        // The length 12 is passed explicitly because the literal starts with zero bytes, which
        // would otherwise end the QByteArray at the first one.
        QTest::newRow("no plugin for heic") << "photo.heic"
                                            << QByteArray("\0\0\0\x18"
                                                          "ftypheic",
                                                          12)
                                            << ImagePreview::State::failed;
        QTest::newRow("missing file") << "missing.png" << QByteArray() << ImagePreview::State::failed;
        QTest::newRow("pipe named png") << "pipe.png" << QByteArray("<pipe>") << ImagePreview::State::failed;
    }

    void image()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(ImagePreview::State, state);
        const QString path = makeFixture(name, bytes);
        QVERIFY(!path.isEmpty());
        ImagePreview view(path, true);
        view.resize(400, 300);
        view.show();
        // Checked right after construction: the result must arrive later, so loading has to be the
        // state before the event loop runs.
        QCOMPARE(view.state(), ImagePreview::State::loading);
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), state, 20000);
        if (state == ImagePreview::State::failed) {
            auto* failed = view.findChild<ContentUnavailableView*>();
            QVERIFY(failed);
            QCOMPARE(failed->title(), QStringLiteral("Could not open image"));
            QCOMPARE(failed->description(), name);
            return;
        }
        // Decoded no larger than shown, fitted inside the 8-pixel margin with the aspect kept.
        QVERIFY(view.image().width() <= 400 * view.devicePixelRatioF());
        const QRect r = view.imageRect();
        QVERIFY(view.rect().adjusted(8, 8, -8, -8).contains(r));
        // The 400 by 300 view less 8 pixels a side leaves 384 by 284. For 2:1, a width of 384
        // needs a height of 192, so the width fills. For 4:3, a width of 384 would need 288 > 284,
        // so the height fills at 284 and the width is about 379.
        QVERIFY(r.width() == 384 || r.height() == 284);
        const double aspect = double(r.width()) / r.height();
        // The 0.02 tolerance absorbs rounding to whole pixels, for example 378/284 ≈ 1.331 against
        // 1.333.
        QVERIFY2(qAbs(aspect - (name == "small.png" ? 2.0 : 4.0 / 3.0)) < 0.02,
                 qPrintable(QString::number(aspect)));
    }

    void pdf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PDFPreview::LoadState>("state");
        QTest::newRow("valid pdf") << "two-pages.pdf" << QByteArray() << PDFPreview::LoadState::loaded;
        QTest::newRow("text named pdf")
            << "notes.pdf" << QByteArray("just some text\n") << PDFPreview::LoadState::failed;
        QTest::newRow("missing") << "gone.pdf" << QByteArray() << PDFPreview::LoadState::failed;
        QTest::newRow("pipe named pdf")
            << "pipe.pdf" << QByteArray("<pipe>") << PDFPreview::LoadState::failed;
    }

    void pdf()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(PDFPreview::LoadState, state);
        const QString path = makeFixture(name, bytes);
        QVERIFY(!path.isEmpty());
        PDFPreview view(path, true);
        view.resize(500, 600);
        view.show();
        // As with images, the load must not finish inside the constructor.
        QCOMPARE(view.loadState(), PDFPreview::LoadState::loading);
        QTRY_COMPARE_WITH_TIMEOUT(view.loadState(), state, 20000);
        if (state == PDFPreview::LoadState::loaded) {
            QVERIFY(view.pdfView());
            QCOMPARE(view.document()->pageCount(), 2);
            QCOMPARE(view.pdfView()->pageMode(), QPdfView::PageMode::MultiPage);
            QCOMPARE(view.pdfView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
        } else {
            QVERIFY(view.failedView());
            QCOMPARE(view.failedView()->title(), QStringLiteral("Could not open PDF"));
            QCOMPARE(view.failedView()->description(), name);
        }
    }

    // White pages on a white pane: each page has its edge drawn just outside it and a gap of the
    // pane's background to the next; the pages lie where the view paints them.
    void pdfPagesStandApart()
    {
        PDFPreview view(m_dir.filePath("two-pages.pdf"), true);
        view.resize(200, 560);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.loadState(), PDFPreview::LoadState::loaded, 20000);
        // Null if the preview's page view is not a PdfPagesView, which the next QVERIFY catches.
        auto* pages = qobject_cast<PdfPagesView*>(view.pdfView());
        QVERIFY(pages);
        // Both pages in view once the preview's layout has given the page view its size.
        QTRY_VERIFY(pages->pageRects().size() == 2 && pages->viewport()->width() == view.width() &&
                    pages->pageRects().at(1).bottom() < pages->viewport()->height());
        const QList<QRect> rects = pages->pageRects();
        // QRect::bottom() is top + height - 1, so subtracting one more leaves the count of pixel
        // rows strictly between the two pages.
        QCOMPARE(rects.at(1).top() - rects.at(0).bottom() - 1, PdfPagesView::pageGap);

        const QImage image = pages->viewport()->grab().toImage();
        const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)).name(); };
        // Both colours are resolved against the pages widget so they match what it paints, and
        // they are compared by name, which leaves out alpha.
        const QString background = AppPalette::background().resolve(pages).name();
        const QString edge = AppPalette::border().resolve(pages).name();
        for (const QRect& page : rects) {
            // Two pixels in from the corner keeps clear of the edge line drawn just outside the
            // page.
            QCOMPARE(at(page.left() + 2, page.top() + 2), QStringLiteral("#ffffff"));
            QCOMPARE(at(page.left() - 1, page.center().y()), edge);
            QCOMPARE(at(page.center().x(), page.top() - 1), edge);
            QCOMPARE(at(page.right() + 1, page.center().y()), edge);
        }
        // Between the pages, below the first one's shadow: the pane's own colour.
        QCOMPARE(at(rects.at(0).center().x(), rects.at(1).top() - 3), background);
        // The thin overlay scroller, not the desktop's bar.
        QVERIFY(!pages->verticalScrollBar()->isVisible());
        QVERIFY(pages->findChild<ThinScroller*>());
    }
};

QTEST_MAIN(TestImagePdfPreview)
#include "tst_imagepdfpreview.moc"
