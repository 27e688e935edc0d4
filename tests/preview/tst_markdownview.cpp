/*
 * Drives MarkdownView against real files in a temporary workspace made by AppStoresFixture. It
 * checks how the view builds its render key from a file snapshot and a width bucket, and when a
 * resize or a divider drag causes a new layout pass. It also checks where the text column sits,
 * and when the file is read again. Each test writes the file first, then opens a view through the
 * open helper, which waits for the view's refreshed signal, so checks run only after the first
 * read. The ViewFlag in m_resizing is shared with every view; tests set it to hold layout during a
 * drag and clear it to release it.
 */
#include "../app/AppStoresFixture.h"
#include "components/ViewFlag.h"
#include "components/WheelForwardingHorizontalScrollView.h"
#include "markdown/MarkdownCodeBlock.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownTextBlock.h"
#include "platform/StandardPath.h"
#include "preview/EditableTextFilePreview.h"
#include "preview/MarkdownView.h"
#include "preview/PreviewEditController.h"
#include "transcript/TranscriptScrollArea.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The Markdown file view over real files in a temporary workspace: the render key and its width
// buckets, when the document is laid out, when the file is read, and what a hostile file can do.
class TestMarkdownView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void widthBucket_roundsHalvesAwayFromZero_data();
    void widthBucket_roundsHalvesAwayFromZero();
    void renderKey_isFingerprintOrPathWithBucket();
    void widthChangeInsideBucket_keepsKeyAndLayout();
    void divider_dragDoesNotRelayoutReleaseDoesOnce();
    void column_isAtMost780AndOnTheLeadingSide();
    void unchangedFingerprint_skipsTheRead();
    void emptyOrUnreadableFile_givesEmptyPage_data();
    void emptyOrUnreadableFile_givesEmptyPage();
    void codeBlock_languageHeaderOnlyForNonEmptyInfo_data();
    void codeBlock_languageHeaderOnlyForNonEmptyInfo();
    void hostileFile_rendersNothingActive();
    void opensAtTheTop();
    void leavingEditMode_newViewReadsSavedText();

private:
    // Joins the name onto the workspace root made in init, so every test file lives inside the
    // workspace folder.
    QString filePath(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(filePath(name));
        // Truncate makes a rewrite replace older, longer content, so a second write leaves exactly
        // the new bytes; a failed QVERIFY here returns from this helper only.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A view of the file, shown at `width`, after its first read.
    std::unique_ptr<MarkdownView> open(const QString& name, int width = 800)
    {
        // The view gets the shared workspace store and the drag flag; cleanup resets the flag only
        // after each test's local views are gone.
        auto view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(filePath(name)), *m_f->workspaces,
                                                   m_resizing.get());
        // The spy is attached before show so a refresh emitted during the first show is not
        // missed.
        QSignalSpy refreshed(view.get(), &MarkdownView::refreshed);
        view->resize(width, 600);
        view->show();
        // A timeout only warns, so rows whose file is missing still reach their own checks.
        if (!refreshed.wait(20000))
            qWarning("the file was not read");
        // Lets resize and layout events queued by the refresh run before the caller reads layout
        // counters.
        QCoreApplication::processEvents();
        return view;
    }
    void reloadTree(MarkdownView& view)
    {
        QSignalSpy refreshed(&view, &MarkdownView::refreshed);
        // Reloading the workspace tree makes the view refresh; whether it rereads the text is what
        // the callers check.
        m_f->workspaces->loadTree(m_workspace);
        QVERIFY(refreshed.wait(20000));
    }

    std::unique_ptr<AppStoresFixture> m_f;
    // Stands for a divider drag in progress: true holds the view's layout, false lets it lay out
    // once at the settled width.
    std::unique_ptr<ViewFlag> m_resizing;
    Workspace m_workspace;
    QString m_root;
};

void TestMarkdownView::init()
{
    // A fresh fixture for each test, so settings, folders and workspaces never carry over from one
    // test to the next.
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_root = m_f->makeFolder(QStringLiteral("w"));
    m_workspace = m_f->addWorkspace(m_root);
}

void TestMarkdownView::cleanup()
{
    // The flag is dropped before the fixture that owns the workspaces.
    m_resizing.reset();
    m_f.reset();
}

void TestMarkdownView::widthBucket_roundsHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("bucket");
    // The bucket is the width divided by 16, with halves rounded away from zero: 500/16 = 31.25
    // gives 31, and 504/16 = 31.5 gives 32.
    QTest::newRow("500") << 500.0 << 31;
    QTest::newRow("504 (31.5 rounds up)") << 504.0 << 32;
    // 503.9/16 = 31.49, just under the half, so it stays 31.
    QTest::newRow("503.9") << 503.9 << 31;
    QTest::newRow("8 (0.5 rounds up)") << 8.0 << 1;
    QTest::newRow("7.9") << 7.9 << 0;
    // 1/16 = 0.0625 rounds to bucket 0, as does any width below 8.
    QTest::newRow("1 (the least width)") << 1.0 << 0;
    // 780/16 = 48.75 rounds to 49.
    QTest::newRow("780") << 780.0 << 49;
}

void TestMarkdownView::widthBucket_roundsHalvesAwayFromZero()
{
    QFETCH(double, width);
    QFETCH(int, bucket);
    QCOMPARE(MarkdownView::widthBucket(width), bucket);
}

void TestMarkdownView::renderKey_isFingerprintOrPathWithBucket()
{
    // With no snapshot the key is the path, then _w and the bucket; here 500 gives 31.
    QCOMPARE(MarkdownView::renderKey(std::nullopt, QStringLiteral("/w/a.md"), 500),
             QStringLiteral("/w/a.md_w31"));
    MarkdownFileSnapshot snapshot{{QStringLiteral("/w/a.md"), 12, 345}, QStringLiteral("text")};
    // With a snapshot, the two numbers in its file record go between the path and the bucket, and
    // 504 gives 32.
    QCOMPARE(MarkdownView::renderKey(snapshot, QStringLiteral("/w/a.md"), 504),
             QStringLiteral("/w/a.md_12_345_w32"));
}

void TestMarkdownView::widthChangeInsideBucket_keepsKeyAndLayout()
{
    write(QStringLiteral("a.md"), "# Title\n\nSome text that wraps.\n");
    auto view = open(QStringLiteral("a.md"), 500);
    // Even a fresh view has a snapshot, so its key is the snapshot form.
    QVERIFY(view->fileSnapshot());
    const QString key = view->renderKey();
    QVERIFY(key.endsWith(QStringLiteral("_w31")));
    const int passes = view->layoutPasses();
    QVERIFY(passes >= 1);

    // 503/16 = 31.44 still rounds to 31, so neither the key nor the layout count may change.
    view->resize(503, 600);
    QCoreApplication::processEvents();
    QCOMPARE(view->renderKey(), key);
    QCOMPARE(view->layoutPasses(), passes);

    // 540/16 = 33.75 rounds to 34: a new bucket gives exactly one more layout pass.
    view->resize(540, 600);
    QCoreApplication::processEvents();
    QVERIFY(view->renderKey().endsWith(QStringLiteral("_w34")));
    QCOMPARE(view->layoutPasses(), passes + 1);
}

void TestMarkdownView::divider_dragDoesNotRelayoutReleaseDoesOnce()
{
    write(QStringLiteral("a.md"),
          "# Title\n\nSome text that wraps over a few lines when the column is narrow.\n");
    auto view = open(QStringLiteral("a.md"), 800);
    const QString key = view->renderKey();
    const int passes = view->layoutPasses();
    // The page width at 800 is recorded so the drag can be shown not to change it.
    const int pageWidth = view->scrollArea()->document()->width();

    // While the flag is true, every resize counts as part of a drag.
    m_resizing->setValue(true);
    for (const int width : {760, 700, 640, 600}) {
        view->resize(width, 600);
        QCoreApplication::processEvents();
    }
    QCOMPARE(view->layoutPasses(), passes);
    QCOMPARE(view->renderKey(), key);
    // stableViewportWidth keeps the width from before the drag, 800, through all four resizes.
    QCOMPARE(*view->stableViewportWidth(), 800.0);
    QCOMPARE(view->scrollArea()->document()->width(), pageWidth);

    // Clearing the flag with no further resize must still cause the settled layout; processEvents
    // gives the view its chance to react.
    m_resizing->setValue(false);
    QCoreApplication::processEvents();
    QCOMPARE(view->layoutPasses(), passes + 1);
    QCOMPARE(*view->stableViewportWidth(), 600.0);
    // 600/16 = 37.5 rounds away from zero to 38.
    QVERIFY(view->renderKey().endsWith(QStringLiteral("_w38")));
    QCOMPARE(view->scrollArea()->document()->width(), 600);
}

void TestMarkdownView::column_isAtMost780AndOnTheLeadingSide()
{
    write(QStringLiteral("a.md"), "Short.\n");
    // At 1400 wide the column is capped at 780 and starts at x 32, y 30, on the leading side
    // rather than centred.
    auto view = open(QStringLiteral("a.md"), 1400);
    QCOMPARE(view->document()->geometry().topLeft(), QPoint(32, 30));
    QCOMPARE(view->document()->width(), 780);
    view->resize(400, 600);
    QCoreApplication::processEvents();
    // Below the cap the column is the view width less 60, here 340.
    QCOMPARE(view->document()->width(), 400 - 60);
    // The page is at least as tall as the viewport; otherwise it is 30 above, the column, then 48
    // below.
    QCOMPARE(view->scrollArea()->document()->height(),
             std::max(view->scrollArea()->viewport()->height(), 30 + view->document()->height() + 48));
}

void TestMarkdownView::unchangedFingerprint_skipsTheRead()
{
    write(QStringLiteral("a.md"), "one\n");
    auto view = open(QStringLiteral("a.md"));
    // textReads counts reads of the file's text from disk; the first open reads once.
    QCOMPARE(view->textReads(), 1);
    QCOMPARE(view->source(), QStringLiteral("one\n"));
    const QString key = view->renderKey();

    // Same bytes, same fingerprint: the reload refreshes without a second read and keeps the key.
    reloadTree(*view);
    QCOMPARE(view->textReads(), 1);
    QCOMPARE(view->renderKey(), key);

    // New content changes the snapshot, so the reload reads again and the key moves.
    write(QStringLiteral("a.md"), "one two\n");
    reloadTree(*view);
    QCOMPARE(view->textReads(), 2);
    QCOMPARE(view->source(), QStringLiteral("one two\n"));
    QVERIFY(view->renderKey() != key);
}

void TestMarkdownView::emptyOrUnreadableFile_givesEmptyPage_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty name: no file at all
    QTest::addColumn<bool>("exists");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not UTF-8") << QByteArray("# caf\xe9\n\xff\xfe text") << true;
}

void TestMarkdownView::emptyOrUnreadableFile_givesEmptyPage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    // Only rows with exists set write a file; the missing row opens a path with no file behind it.
    if (exists)
        write(QStringLiteral("a.md"), bytes);
    auto view = open(QStringLiteral("a.md"));
    // A snapshot is present even for an empty, missing or non-UTF-8 file; only the text is
    // dropped.
    QVERIFY(view->fileSnapshot());
    QCOMPARE(view->source(), QString());
    // Segments may exist, but none may hold visible text.
    for (const MarkdownSegment& segment : view->document()->segments())
        QVERIFY(segment.document->toPlainText().trimmed().isEmpty());
    // With nothing shown the document asks for no height; 700 is just a sample width.
    QCOMPARE(view->document()->heightForWidth(700), 0);
}

void TestMarkdownView::codeBlock_languageHeaderOnlyForNonEmptyInfo_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("header"); // empty: none
    QTest::newRow("language") << "```python\nx = 1\n```\n"
                              << "python";
    // Only the first word of the info string becomes the header, so "ts title=a.ts" shows "ts".
    QTest::newRow("language with more info") << "```ts title=a.ts\nlet x\n```\n"
                                             << "ts";
    QTest::newRow("no info") << "```\nx = 1\n```\n"
                             << "";
    // An info string of spaces alone counts as none, and an indented block has no info at all.
    QTest::newRow("blank info") << "```   \nx = 1\n```\n"
                                << "";
    QTest::newRow("indented") << "    x = 1\n"
                              << "";
}

void TestMarkdownView::codeBlock_languageHeaderOnlyForNonEmptyInfo()
{
    QFETCH(QString, markdown);
    QFETCH(QString, header);
    write(QStringLiteral("a.md"), markdown.toUtf8());
    auto view = open(QStringLiteral("a.md"));
    // Each row's file is a single code block, so segment 0 must be that block.
    QCOMPARE(view->document()->segments().size(), size_t(1));
    auto* block = qobject_cast<MarkdownCodeBlock*>(view->document()->segmentWidget(0));
    QVERIFY(block);
    QCOMPARE(block->header() != nullptr, !header.isEmpty());
    // 2 below the header and 6 above the code with one; 12 above the code without.
    const int codeTop = block->codeView()->mapTo(block, QPoint(0, 0)).y() - block->contentsRect().top();
    if (block->header()) {
        QCOMPARE(block->header()->text(), header);
        // With a header the code starts 6 below it, and the header's own 2 bottom margin is inside
        // its height.
        QCOMPARE(codeTop, block->header()->height() + 6);
        QCOMPARE(block->header()->contentsMargins(), QMargins(12, 10, 12, 2));
    } else {
        // Without a header the code starts 12 below the content top.
        QCOMPARE(codeTop, 12);
    }
}

void TestMarkdownView::hostileFile_rendersNothingActive()
{
    // Mixes raw HTML, an inline remote image, a javascript: link, a remote Markdown image and one
    // plain https link.
    write(QStringLiteral("a.md"),
          "# Notes\n\n<script>alert('x')</script>\n\nText <img src=\"http://evil/p.png\"> more.\n\n"
          "[click](javascript:alert(1)) and ![remote](https://tracker.example/pixel.png) "
          "and [site](https://example.com).\n");
    auto view = open(QStringLiteral("a.md"));
    QStringList opened;
    // Swaps the opener for a recorder, so activated links are only collected.
    view->document()->setLinkOpener([&](const QUrl& url) { opened << url.toString(); });
    QString text;
    QStringList anchors;
    int images = 0;
    for (const MarkdownSegment& segment : view->document()->segments()) {
        text += segment.document->toPlainText();
        // Walks every fragment of every block, collecting image formats and link targets from the
        // rendered text rather than the source.
        for (QTextBlock b = segment.document->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                images += format.isImageFormat();
                if (format.isAnchor())
                    anchors << format.anchorHref();
            }
        }
    }
    // Raw HTML tags and their contents must not show up as text.
    QVERIFY(!text.contains(QStringLiteral("script")));
    QVERIFY(!text.contains(QStringLiteral("alert('x')")));
    QVERIFY(!text.contains(QStringLiteral("img")));
    QVERIFY(text.contains(QStringLiteral("remote"))); // the alt text stands in for the image
    QCOMPARE(images, 0);
    // Every anchor the renderer kept is activated; only the https one may reach the opener.
    for (const QString& anchor : anchors)
        view->document()->activateLink(QUrl(anchor));
    // Exactly one call, so the javascript: link either got no anchor or was refused when
    // activated.
    QCOMPARE(opened, QStringList{QStringLiteral("https://example.com")});
}

void TestMarkdownView::opensAtTheTop()
{
    QByteArray text;
    // 200 paragraphs make the page well over twice the viewport tall, so a nonzero offset would
    // show.
    for (int i = 0; i < 200; ++i)
        text += "Paragraph " + QByteArray::number(i) + " of a long file.\n\n";
    write(QStringLiteral("a.md"), text);
    auto view = open(QStringLiteral("a.md"));
    QVERIFY(view->scrollArea()->document()->height() > view->scrollArea()->viewport()->height() * 2);
    QCOMPARE(view->scrollArea()->offset(), 0);
}

void TestMarkdownView::leavingEditMode_newViewReadsSavedText()
{
    write(QStringLiteral("a.md"), "# Old\n");
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("a.md")));
    PreviewEditController controller;
    // Marked editable, so the preview offers edit mode for this file.
    controller.prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview preview(url, FileKind::markdown, controller, *m_f->workspaces, *m_resizing);
    preview.resize(800, 600);
    preview.show();
    // Loading does not finish at once, hence the polling waits.
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded(), 20000);
    auto* first = qobject_cast<MarkdownView*>(preview.markdownView());
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(first->source(), QStringLiteral("# Old\n"), 20000);

    preview.beginEditing();
    // Edit mode hides the rendered view in favour of the editor.
    QVERIFY(!first->isVisible());
    QTextCursor cursor(preview.editor()->document());
    // Appending at the end keeps the old heading, so the saved text is the old text plus the new
    // line.
    cursor.movePosition(QTextCursor::End);
    preview.editor()->setTextCursor(cursor);
    preview.editor()->insertPlainText(QStringLiteral("\nNew line\n"));
    // save returns a future; finishEditing is called only after it reports success.
    QFuture<bool> saved = preview.save();
    QTRY_VERIFY_WITH_TIMEOUT(saved.isFinished(), 20000);
    QVERIFY(saved.result());
    preview.finishEditing();
    QVERIFY(!preview.isEditing());

    auto* second = qobject_cast<MarkdownView*>(preview.markdownView());
    QVERIFY(second);
    // Leaving edit mode builds a new MarkdownView instead of reusing the first.
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    // The new view must reach the saved text, not the text read before editing.
    QTRY_COMPARE_WITH_TIMEOUT(second->source(), preview.savedSource(), 20000);
    QVERIFY(second->source().contains(QStringLiteral("New line")));
}

QTEST_MAIN(TestMarkdownView)
#include "tst_markdownview.moc"
