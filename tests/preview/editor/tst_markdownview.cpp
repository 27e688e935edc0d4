#include "../../app/AppStoresFixture.h"
#include "components/ViewFlag.h"
#include "components/WheelForwardingHorizontalScrollView.h"
#include "files/TextFileIO.h"
#include "markdown/MarkdownCodeBlock.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownPieceColumn.h"
#include "markdown/MarkdownTextBlock.h"
#include "markdown/MarkdownTheme.h"
#include "platform/BackgroundTask.h"
#include "platform/DiskLanes.h"
#include "platform/StandardPath.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/MarkdownView.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

#include <atomic>

// The Markdown file view: the render key and its width buckets, when the document is laid out, which
// text it shows (the one its file's document holds, handed over by the editable preview, and never an
// older one), and what a hostile file can do.
class TestMarkdownView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void widthBucket_roundsHalvesAwayFromZero_data();
    void widthBucket_roundsHalvesAwayFromZero();
    void renderKey_isPathTextVersionAndBucket();
    void widthChangeInsideBucket_keepsKeyAndLayout();
    void divider_dragDoesNotRelayoutReleaseDoesOnce();
    void column_isAtMost780AndOnTheLeadingSide();
    void sameText_keepsKeyAndLayout();
    void supersededText_isNeverShown();
    void deletedWhileParsing_isSafe();
    void emptyOrUnreadableFile_givesEmptyPage_data();
    void emptyOrUnreadableFile_givesEmptyPage();
    void codeBlock_languageHeaderOnlyForNonEmptyInfo_data();
    void codeBlock_languageHeaderOnlyForNonEmptyInfo();
    void hostileFile_rendersNothingActive();
    void opensAtTheTop();
    void keysInsideAPiece_scrollThePage_data();
    void keysInsideAPiece_scrollThePage();
    void fileChangedOnDisk_showsOnlyWhatTheDocumentRead();
    void grownFile_showsTheWholeText_data();
    void grownFile_showsTheWholeText();
    void leavingEditMode_showsTheSavedText_data();
    void leavingEditMode_showsTheSavedText();
    void renderedFile_textIsHeldOnceByItsDocument_data();
    void renderedFile_textIsHeldOnceByItsDocument();
    void largeFile_firstScreenBeforeTheRest();
    void largeFile_piecesBuiltInOrderAsTheyComeIntoView();
    void largeFile_scrollEndToStartAndBack_rebuildsPiecesInOrder();
    void largeFile_scrollToEndDuringBuildEndsAtTheRealEnd();
    void largeFile_widthChangeKeepsTopVisiblePiece();
    void largeFile_newTextMidBuildShowsOnlyTheNewText();
    void largeFile_closingDeletesPiecesOverIdleTurns();
    void largeFile_rereadKeepsWhatIsInView();
    void largeFile_oldTextIsLetGoOffTheWindowsThread_data();
    void largeFile_changeTakesOnlyTheChangedPieces_data();
    void largeFile_changeTakesOnlyTheChangedPieces();
    void largeFile_oldTextIsLetGoOffTheWindowsThread();

private:
    // A README-like text of `sections` sections, each a heading, prose, a list, a table, a code block and
    // a quote (about 600 bytes and four pieces each).
    static QByteArray readme(int sections, const QByteArray& word = "alpha")
    {
        QByteArray s;
        for (int i = 0; i < sections; ++i) {
            const QByteArray n = QByteArray::number(i);
            s +=
                "## Section " + n + "\n\nThis paragraph about " + word + " " + n +
                " has *emphasis*, **strong text** and `code`, and goes on so that it wraps over a few lines; "
                "it says the same again in other words, so that a narrower column takes more lines for "
                "it.\n\n"
                "- first item\n- second item\n  - nested\n- [x] a task\n\n"
                "| Name | Value |\n|:--|--:|\n| " +
                word + " | " + n +
                " |\n| beta | 2 |\n\n"
                "```python\ndef f(x):\n    return x * " +
                n + "\n```\n\n> A quote " + n + ".\n\n";
        }
        return s;
    }
    static void waitUntilBuilt(MarkdownView& view) { QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 60000); }
    // The first piece that reaches into the viewport, and where its top is in the viewport.
    static std::pair<int, int> topVisiblePiece(MarkdownView& view)
    {
        MarkdownPieceColumn* doc = view.document();
        const int offset = view.scrollArea()->offset();
        for (int i = 0; i < int(doc->segments().size()); ++i) {
            const int top = doc->y() + doc->segmentTop(i) - offset;
            if (top + doc->segmentHeight(i) > 0)
                return {i, top};
        }
        return {-1, 0};
    }
    QString filePath(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    // The file's text as its document takes it: an unreadable file gives none.
    QString readText(const QString& name) const
    {
        const TextFileIO::EditableLoad load = TextFileIO::readEditable(filePath(name));
        return load.status == TextFileIO::EditableLoad::Status::loaded ? load.text : QString();
    }
    // Until every job on the pools has run and its result was delivered.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QThreadPool::globalInstance()->waitForDone(20000);
            BackgroundTask::diskPool()->waitForDone(20000);
            DiskLanes::waitForEveryLane(20000);
            QCoreApplication::processEvents();
        }
    }
    // A preview of the file as the pane makes it, once its text is in and rendered.
    std::unique_ptr<EditableTextFilePreview> openPreview(const QString& name,
                                                         PreviewEditController& controller)
    {
        const QUrl url = QUrl::fromLocalFile(filePath(name));
        controller.prepare(StandardPath::ofUrl(url), true);
        auto preview = std::make_unique<EditableTextFilePreview>(url, FileKind::markdown, controller,
                                                                 *m_f->workspaces, *m_resizing);
        preview->resize(800, 600);
        preview->show();
        if (!QTest::qWaitFor([&] { return preview->isLoaded(); }, 20000))
            qWarning("the file was not loaded");
        auto* rendered = qobject_cast<MarkdownView*>(preview->markdownView());
        if (!rendered || !QTest::qWaitFor([&] { return !rendered->isRendering(); }, 20000))
            qWarning("the text was not rendered");
        return preview;
    }
    static MarkdownView* renderedView(EditableTextFilePreview& preview)
    {
        return qobject_cast<MarkdownView*>(preview.markdownView());
    }
    // A tree load, and the document's look at the file that follows it.
    void loadTree(EditableTextFilePreview& preview)
    {
        QSignalSpy refreshed(&preview, &EditableTextFilePreview::refreshed);
        m_f->workspaces->loadTree(m_workspace);
        QVERIFY(refreshed.wait(20000));
        settle();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A view of the file's text, shown at `width`, once rendered.
    std::unique_ptr<MarkdownView> open(const QString& name, int width = 800)
    {
        auto view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(filePath(name)), m_resizing.get());
        view->resize(width, 600);
        view->show();
        give(*view, readText(name));
        return view;
    }
    // Hands the view a new text and waits until it shows.
    static void give(MarkdownView& view, const QString& text)
    {
        QSignalSpy rendered(&view, &MarkdownView::rendered);
        view.setText(text);
        QVERIFY(rendered.wait(20000));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_resizing;
    Workspace m_workspace;
    QString m_root;
};

void TestMarkdownView::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_root = m_f->makeFolder(QStringLiteral("w"));
    m_workspace = m_f->addWorkspace(m_root);
}

void TestMarkdownView::cleanup()
{
    m_resizing.reset();
    m_f.reset();
}

void TestMarkdownView::widthBucket_roundsHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("bucket");
    QTest::newRow("500") << 500.0 << 31;
    QTest::newRow("504 (31.5 rounds up)") << 504.0 << 32;
    QTest::newRow("503.9") << 503.9 << 31;
    QTest::newRow("8 (0.5 rounds up)") << 8.0 << 1;
    QTest::newRow("7.9") << 7.9 << 0;
    QTest::newRow("1 (the least width)") << 1.0 << 0;
    QTest::newRow("780") << 780.0 << 49;
}

void TestMarkdownView::widthBucket_roundsHalvesAwayFromZero()
{
    QFETCH(double, width);
    QFETCH(int, bucket);
    QCOMPARE(MarkdownView::widthBucket(width), bucket);
}

void TestMarkdownView::renderKey_isPathTextVersionAndBucket()
{
    QCOMPARE(MarkdownView::renderKey(QStringLiteral("/w/a.md"), 0, 500), QStringLiteral("/w/a.md_0_w31"));
    QCOMPARE(MarkdownView::renderKey(QStringLiteral("/w/a.md"), 12, 504), QStringLiteral("/w/a.md_12_w32"));
}

void TestMarkdownView::widthChangeInsideBucket_keepsKeyAndLayout()
{
    write(QStringLiteral("a.md"), "# Title\n\nSome text that wraps.\n");
    auto view = open(QStringLiteral("a.md"), 500);
    const QString key = view->renderKey();
    QVERIFY(key.endsWith(QStringLiteral("_w31")));
    const int passes = view->layoutPasses();
    QVERIFY(passes >= 1);

    view->resize(503, 600);
    QCoreApplication::processEvents();
    QCOMPARE(view->renderKey(), key);
    QCOMPARE(view->layoutPasses(), passes);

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
    const int pageWidth = view->scrollArea()->document()->width();

    m_resizing->setValue(true);
    for (const int width : {760, 700, 640, 600}) {
        view->resize(width, 600);
        QCoreApplication::processEvents();
    }
    QCOMPARE(view->layoutPasses(), passes);
    QCOMPARE(view->renderKey(), key);
    QCOMPARE(*view->stableViewportWidth(), 800.0);
    QCOMPARE(view->scrollArea()->document()->width(), pageWidth);

    m_resizing->setValue(false);
    QCoreApplication::processEvents();
    QCOMPARE(view->layoutPasses(), passes + 1);
    QCOMPARE(*view->stableViewportWidth(), 600.0);
    QVERIFY(view->renderKey().endsWith(QStringLiteral("_w38")));
    QCOMPARE(view->scrollArea()->document()->width(), 600);
}

void TestMarkdownView::column_isAtMost780AndOnTheLeadingSide()
{
    write(QStringLiteral("a.md"), "Short.\n");
    auto view = open(QStringLiteral("a.md"), 1400);
    QCOMPARE(view->document()->geometry().topLeft(), QPoint(32, 30));
    QCOMPARE(view->document()->width(), 780);
    view->resize(400, 600);
    QCoreApplication::processEvents();
    QCOMPARE(view->document()->width(), 400 - 60);
    QCOMPARE(view->scrollArea()->document()->height(),
             std::max(view->scrollArea()->viewport()->height(), 30 + view->document()->height() + 48));
}

void TestMarkdownView::sameText_keepsKeyAndLayout()
{
    write(QStringLiteral("a.md"), "one\n");
    auto view = open(QStringLiteral("a.md"));
    QCOMPARE(view->source(), QStringLiteral("one\n"));
    const QString key = view->renderKey();
    const int passes = view->layoutPasses();

    // The same text again (another string of the same characters) changes nothing.
    give(*view, QStringLiteral("one") + QStringLiteral("\n"));
    QCOMPARE(view->renderKey(), key);
    QCOMPARE(view->layoutPasses(), passes);

    give(*view, QStringLiteral("one two\n"));
    QCOMPARE(view->source(), QStringLiteral("one two\n"));
    QVERIFY(view->renderKey() != key);
    QCOMPARE(view->layoutPasses(), passes + 1);
}

// A long text still being parsed when a short one replaces it: the short one shows, and the long one,
// ready later, is dropped. Again with what was added to the text, and with a copy of a document.
void TestMarkdownView::supersededText_isNeverShown()
{
    const QString longText = QString::fromUtf8(readme(600, "stale"));
    auto view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(filePath(QStringLiteral("a.md"))),
                                               m_resizing.get());
    view->resize(800, 600);
    view->show();
    int shownStale = 0;
    connect(view.get(), &MarkdownView::rendered, this,
            [&] { shownStale += view->source().contains(QStringLiteral("stale")); });
    const auto check = [&](const QString& expected) {
        QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 20000);
        settle();
        QCOMPARE(view->source(), expected);
        QCOMPARE(shownStale, 0);
        QVERIFY(!view->isRendering());
    };

    view->setText(longText);
    view->setText(QStringLiteral("# Fresh\n"));
    check(QStringLiteral("# Fresh\n"));

    view->setText(longText);
    view->setText(QStringLiteral("# Fresh\n"));
    view->appendText(QStringLiteral("\nmore\n"));
    check(QStringLiteral("# Fresh\n\nmore\n"));

    QTextDocument document;
    document.setPlainText(QStringLiteral("# From the document"));
    view->setText(longText);
    view->setTextOf(&document);
    check(QStringLiteral("# From the document"));
    // A text given while the copy runs wins over it.
    document.setPlainText(longText);
    view->setTextOf(&document);
    view->setText(QStringLiteral("# Given last\n"));
    check(QStringLiteral("# Given last\n"));
}

void TestMarkdownView::deletedWhileParsing_isSafe()
{
    QTextDocument document;
    document.setPlainText(QString::fromUtf8(readme(300)));
    for (const bool fromDocument : {false, true}) {
        auto view = std::make_unique<MarkdownView>(QUrl::fromLocalFile(filePath(QStringLiteral("a.md"))),
                                                   m_resizing.get());
        view->resize(800, 600);
        view->show();
        if (fromDocument)
            view->setTextOf(&document);
        else
            view->setText(QString::fromUtf8(readme(600)));
        QCoreApplication::processEvents();
        view.reset();
        settle();
    }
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
    if (exists)
        write(QStringLiteral("a.md"), bytes);
    PreviewEditController controller;
    auto preview = openPreview(QStringLiteral("a.md"), controller);
    MarkdownView* view = renderedView(*preview);
    QVERIFY(view->isVisible());
    QCOMPARE(view->source(), QString());
    for (const MarkdownSegment& segment : view->document()->segments())
        QVERIFY(segment.document->toPlainText().trimmed().isEmpty());
    QCOMPARE(view->document()->heightForWidth(700), 0);
}

void TestMarkdownView::codeBlock_languageHeaderOnlyForNonEmptyInfo_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("header"); // empty: none
    QTest::newRow("language") << "```python\nx = 1\n```\n"
                              << "python";
    QTest::newRow("language with more info") << "```ts title=a.ts\nlet x\n```\n"
                                             << "ts";
    QTest::newRow("no info") << "```\nx = 1\n```\n"
                             << "";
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
    QCOMPARE(view->document()->segments().size(), size_t(1));
    auto* block = qobject_cast<MarkdownCodeBlock*>(view->document()->segmentWidget(0));
    QVERIFY(block);
    QCOMPARE(block->header() != nullptr, !header.isEmpty());
    // 2 below the header and 6 above the code with one; 12 above the code without.
    const int codeTop = block->codeView()->mapTo(block, QPoint(0, 0)).y() - block->contentsRect().top();
    if (block->header()) {
        QCOMPARE(block->header()->text(), header);
        QCOMPARE(codeTop, block->header()->height() + 6);
        QCOMPARE(block->header()->contentsMargins(), QMargins(12, 10, 12, 2));
    } else {
        QCOMPARE(codeTop, 12);
    }
}

void TestMarkdownView::hostileFile_rendersNothingActive()
{
    write(QStringLiteral("a.md"),
          "# Notes\n\n<script>alert('x')</script>\n\nText <img src=\"http://evil/p.png\"> more.\n\n"
          "[click](javascript:alert(1)) and ![remote](https://tracker.example/pixel.png) "
          "and [site](https://example.com).\n");
    auto view = open(QStringLiteral("a.md"));
    // The view opens what its document asks for; here the test takes the asks instead.
    QObject::disconnect(view->document(), &MarkdownPieceColumn::linkActivated, nullptr, nullptr);
    QSignalSpy activated(view->document(), &MarkdownPieceColumn::linkActivated);
    QString text;
    QStringList anchors;
    int images = 0;
    for (const MarkdownSegment& segment : view->document()->segments()) {
        text += segment.document->toPlainText();
        for (QTextBlock b = segment.document->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                images += format.isImageFormat();
                if (format.isAnchor())
                    anchors << format.anchorHref();
            }
        }
    }
    QVERIFY(!text.contains(QStringLiteral("script")));
    QVERIFY(!text.contains(QStringLiteral("alert('x')")));
    QVERIFY(!text.contains(QStringLiteral("img")));
    QVERIFY(text.contains(QStringLiteral("remote"))); // the alt text stands in for the image
    QCOMPARE(images, 0);
    for (const QString& anchor : anchors)
        view->document()->activateLink(QUrl(anchor));
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toUrl(), QUrl(QStringLiteral("https://example.com")));
}

void TestMarkdownView::opensAtTheTop()
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "Paragraph " + QByteArray::number(i) + " of a long file.\n\n";
    write(QStringLiteral("a.md"), text);
    auto view = open(QStringLiteral("a.md"));
    QVERIFY(view->scrollArea()->document()->height() > view->scrollArea()->viewport()->height() * 2);
    QCOMPARE(view->scrollArea()->offset(), 0);
}

// After a click into the text, the page keys and arrows scroll the page, whether the text is prose or
// code inside its sideways strip; with Shift they select inside the text instead.
void TestMarkdownView::keysInsideAPiece_scrollThePage_data()
{
    QTest::addColumn<bool>("prose");
    QTest::newRow("prose") << true;
    QTest::newRow("code block") << false;
}

void TestMarkdownView::keysInsideAPiece_scrollThePage()
{
    QFETCH(bool, prose);
    write(QStringLiteral("a.md"), readme(40));
    auto view = open(QStringLiteral("a.md"));
    waitUntilBuilt(*view);
    MarkdownTextBlock* text = nullptr;
    for (MarkdownTextBlock* block : view->document()->findChildren<MarkdownTextBlock*>()) {
        if (block->isVisible() && block->hasHeightForWidth() == prose) {
            text = block;
            break;
        }
    }
    QVERIFY(text);
    TranscriptScrollArea* area = view->scrollArea();
    const int end = area->verticalScrollBar()->maximum();
    QVERIFY(end > 0);

    QTest::keyClick(text, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(area->offset(), 0);
    QTest::keyClick(text, Qt::Key_PageDown);
    const int page = area->offset();
    QVERIFY(page > 0);
    QTest::keyClick(text, Qt::Key_Down);
    QVERIFY(area->offset() > page);
    QTest::keyClick(text, Qt::Key_End);
    QTRY_COMPARE(area->offset(), area->verticalScrollBar()->maximum());
    QTest::keyClick(text, Qt::Key_Home);
    QTRY_COMPARE(area->offset(), 0);
}

// The rendered view shows what the file's document holds: a file changed on disk shows only once the
// document has read it, here held at the old text by its reader.
void TestMarkdownView::fileChangedOnDisk_showsOnlyWhatTheDocumentRead()
{
    write(QStringLiteral("a.md"), "# Old\n");
    write(QStringLiteral("frozen.md"), "# Old\n");
    PreviewEditController controller;
    auto preview = openPreview(QStringLiteral("a.md"), controller);
    MarkdownView* view = renderedView(*preview);
    QCOMPARE(view->source(), QStringLiteral("# Old\n"));

    // The document reads the old text whatever the file holds.
    auto frozen = std::make_shared<std::atomic<bool>>(true);
    const QString frozenPath = filePath(QStringLiteral("frozen.md"));
    preview->document().setReader([frozen, frozenPath](const QString& path) {
        return TextFileIO::readEditable(*frozen ? frozenPath : path);
    });
    write(QStringLiteral("a.md"), "# New on disk\n");
    loadTree(*preview);
    QCOMPARE(preview->source(), QStringLiteral("# Old\n"));
    QCOMPARE(view->source(), QStringLiteral("# Old\n"));

    // Once the document reads the file, the view shows what it read.
    *frozen = false;
    write(QStringLiteral("a.md"), "# Newer on disk\n");
    loadTree(*preview);
    QCOMPARE(preview->source(), QStringLiteral("# Newer on disk\n"));
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), QStringLiteral("# Newer on disk\n"), 20000);
    QCOMPARE(renderedView(*preview), view);
}

// Also when the file grows just as edit mode ends after a save, while the view takes the saved text
// from the document: what it took and what was added are never both in.
void TestMarkdownView::grownFile_showsTheWholeText_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<bool>("afterSave");
    QTest::newRow("shown") << 1 << false;
    QTest::newRow("right after a save") << 3000 << true;
}

void TestMarkdownView::grownFile_showsTheWholeText()
{
    QFETCH(int, sections);
    QFETCH(bool, afterSave);
    write(QStringLiteral("a.md"), readme(sections) + "# Log\n\n- one\n");
    PreviewEditController controller;
    auto preview = openPreview(QStringLiteral("a.md"), controller);
    MarkdownView* view = renderedView(*preview);
    if (afterSave) {
        controller.beginEditing();
        preview->editor()->insertPlainText(QStringLiteral("# Saved\n\n"));
        QFuture<bool> saved = controller.save();
        QTRY_VERIFY_WITH_TIMEOUT(saved.isFinished(), 20000);
        QVERIFY(saved.result());
        controller.finishEditing();
        QVERIFY(view->isCopying());
    }
    // Long enough to go into the document over several turns.
    QByteArray added = "- two\n";
    for (int i = 0; i < 20000; ++i)
        added += "- added " + QByteArray::number(i) + "\n";
    QFile file(filePath(QStringLiteral("a.md")));
    QVERIFY(file.open(QIODevice::Append));
    file.write(added);
    file.close();
    preview->document().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(preview->source().endsWith(QStringLiteral("- added 19999\n")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 20000);
    settle();
    QCOMPARE(view->source().size(), preview->source().size());
    QCOMPARE(view->source(), preview->source());
}

// Edit, type, Save, Done: the rendered view shows the saved text, short or long enough to be taken
// from the document over several turns.
void TestMarkdownView::leavingEditMode_showsTheSavedText_data()
{
    QTest::addColumn<int>("sections");
    QTest::newRow("short") << 1;
    QTest::newRow("long") << 3000;
}

void TestMarkdownView::leavingEditMode_showsTheSavedText()
{
    QFETCH(int, sections);
    write(QStringLiteral("a.md"), "# Old\n\n" + readme(sections));
    PreviewEditController controller;
    auto preview = openPreview(QStringLiteral("a.md"), controller);
    MarkdownView* view = renderedView(*preview);
    QVERIFY(view->isVisible());
    QVERIFY(view->source().startsWith(QStringLiteral("# Old\n")));

    controller.beginEditing();
    QVERIFY(!view->isVisible());
    QTextCursor cursor(preview->editor()->document());
    cursor.movePosition(QTextCursor::Start);
    preview->editor()->setTextCursor(cursor);
    preview->editor()->insertPlainText(QStringLiteral("# New line\n\n"));
    QFuture<bool> saved = controller.save();
    QTRY_VERIFY_WITH_TIMEOUT(saved.isFinished(), 20000);
    QVERIFY(saved.result());
    // Not shown until edit mode ends.
    QVERIFY(!view->source().contains(QStringLiteral("New line")));
    controller.finishEditing();
    QVERIFY(!preview->isEditing());

    QCOMPARE(renderedView(*preview), view);
    QVERIFY(view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 20000);
    QCOMPARE(view->source(), preview->source());
    QVERIFY(view->source().startsWith(QStringLiteral("# New line\n\n# Old\n")));
    QFile file(filePath(QStringLiteral("a.md")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), view->source());
    // What is drawn at the top is the new heading.
    waitUntilBuilt(*view);
    QVERIFY(
        view->document()->segments().front().document->toPlainText().startsWith(QStringLiteral("New line")));
}

// Shown rendered, a Markdown file's text is held once, by its document, which the hidden editor
// borrows: edit mode shows that very text without filling anything again, edits and saves as ever.
void TestMarkdownView::renderedFile_textIsHeldOnceByItsDocument_data()
{
    QTest::addColumn<int>("sections");
    QTest::newRow("short") << 2;
    QTest::newRow("fed in slices") << 200;
}

void TestMarkdownView::renderedFile_textIsHeldOnceByItsDocument()
{
    QFETCH(int, sections);
    const QByteArray text = readme(sections);
    write(QStringLiteral("a.md"), text);
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("a.md")));
    PreviewEditController controller;
    controller.prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview preview(url, FileKind::markdown, controller, *m_f->workspaces, *m_resizing);
    preview.resize(800, 600);
    preview.show();
    QTRY_VERIFY_WITH_TIMEOUT(preview.isLoaded(), 20000);
    auto* rendered = qobject_cast<MarkdownView*>(preview.markdownView());
    QTRY_COMPARE_WITH_TIMEOUT(rendered->source(), QString::fromUtf8(text), 20000);
    QCOMPARE(preview.source(), QString::fromUtf8(text));
    QCOMPARE(preview.editor()->document(), preview.document().text());
    QVERIFY(controller.canBeginEditing());

    controller.beginEditing();
    QVERIFY(preview.isEditing());
    QCOMPARE(preview.editor()->document(), preview.document().text());
    QCOMPARE(preview.editor()->toPlainText(), QString::fromUtf8(text));
    QVERIFY(!preview.editor()->isReadOnly());
    QVERIFY(!preview.isDirty());
    QTest::keyClick(preview.editor(), Qt::Key_X);
    QVERIFY(preview.isDirty());
    QFuture<bool> saved = controller.save();
    QTRY_VERIFY_WITH_TIMEOUT(saved.isFinished(), 20000);
    QVERIFY(saved.result());
    QFile file(filePath(QStringLiteral("a.md")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "x" + text);

    controller.finishEditing();
    QVERIFY(!preview.isEditing());
    QCOMPARE(preview.editor()->document(), preview.document().text());
    QCOMPARE(preview.source(), QString::fromUtf8("x" + text));
    // Edit mode is offered again.
    QTRY_VERIFY(controller.canBeginEditing());
}

void TestMarkdownView::largeFile_firstScreenBeforeTheRest()
{
    write(QStringLiteral("a.md"), readme(400));
    auto view = open(QStringLiteral("a.md"));
    MarkdownPieceColumn* doc = view->document();
    const int pieces = int(doc->segments().size());
    QVERIFY(pieces > 1000);
    // The screen is filled with built, shown pieces; the rest of the file is not built.
    QVERIFY(!view->isBuilding());
    QVERIFY(doc->builtCount() < 100);
    const int viewport = view->scrollArea()->viewport()->height();
    int i = 0;
    for (; i < pieces && doc->y() + doc->segmentTop(i) < viewport; ++i) {
        QWidget* widget = doc->segmentWidget(i);
        QVERIFY2(widget && widget->isVisible(), qPrintable(QString::number(i)));
        QCOMPARE(widget->y(), doc->segmentTop(i));
        QCOMPARE(widget->height(), doc->segmentHeight(i));
    }
    QVERIFY(i > 3 && i < pieces);
    // The scroll range already covers the whole file, estimated.
    QVERIFY(view->scrollArea()->document()->height() > 50 * viewport);
    QCOMPARE(view->scrollArea()->offset(), 0);
}

// Scrolled through top to bottom a screen at a time, every piece is built when it comes into view, in
// the order of the text, placed where the column says; measured whole, the column is as tall as the
// renderer makes the same text all at once.
void TestMarkdownView::largeFile_piecesBuiltInOrderAsTheyComeIntoView()
{
    const QByteArray text = readme(120);
    write(QStringLiteral("a.md"), text);
    auto view = open(QStringLiteral("a.md"));
    MarkdownPieceColumn* doc = view->document();
    const auto& segments = doc->segments();
    // Consecutive prose blocks still share one selectable text.
    auto* prose = qobject_cast<MarkdownTextBlock*>(doc->segmentWidget(0));
    QVERIFY(prose);
    prose->selectAll();
    const QString selected = prose->textCursor().selectedText();
    QVERIFY(selected.contains(QStringLiteral("Section 0")) && selected.contains(QStringLiteral("nested")));

    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const int viewport = view->scrollArea()->viewport()->height();
    std::vector<bool> seen(segments.size(), false);
    for (;;) {
        int nextBlock = 0;
        for (int i = 0; i < int(segments.size()); ++i) {
            QCOMPARE(segments[size_t(i)].firstBlock, nextBlock);
            nextBlock = segments[size_t(i)].endBlock;
            QWidget* widget = doc->segmentWidget(i);
            if (!widget)
                continue;
            QVERIFY(segments[size_t(i)].document);
            QCOMPARE(widget->geometry(), QRect(0, doc->segmentTop(i), doc->width(), doc->segmentHeight(i)));
            seen[size_t(i)] = true;
        }
        QCOMPARE(nextBlock, int(doc->blocks().size()));
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + viewport);
        QCoreApplication::processEvents();
    }
    QVERIFY(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    const int y = doc->segmentTop(int(segments.size()));
    QCOMPARE(doc->height(), y);
    QCOMPARE(view->scrollArea()->document()->height(), 30 + y + 48);
    // Laid out as the renderer lays the same text out all at once (no prose run here is long enough to
    // be cut).
    MarkdownDocumentView once(MarkdownTheme::fileView());
    once.setMarkdown(QString::fromUtf8(text));
    QCOMPARE(once.segments().size(), segments.size());
    QCOMPARE(once.heightForWidth(doc->width()), y);
}

// From the end to the start a screen at a time and back: only the pieces near the view exist at any
// time (those left far behind are released), each built piece shows its own part of the text in order,
// and a piece built again keeps the height it was measured at, so coming back moves nothing.
void TestMarkdownView::largeFile_scrollEndToStartAndBack_rebuildsPiecesInOrder()
{
    write(QStringLiteral("a.md"), readme(200));
    auto view = open(QStringLiteral("a.md"));
    MarkdownPieceColumn* doc = view->document();
    const int pieces = int(doc->segments().size());
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const int viewport = view->scrollArea()->viewport()->height();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCoreApplication::processEvents();

    std::vector<int> measured(size_t(pieces), -1);
    std::vector<QWidget*> firstWidget(size_t(pieces), nullptr);
    int maxBuilt = 0;
    int rebuilt = 0;
    // The section numbers of the built pieces' text, in the order of the pieces: never going back.
    const auto checkBuilt = [&](bool down) {
        int lastSection = -1;
        int first = -1;
        int last = -1;
        for (int i = 0; i < pieces; ++i) {
            QWidget* widget = doc->segmentWidget(i);
            if (!widget)
                continue;
            if (first < 0)
                first = i;
            QCOMPARE(last < 0 ? i : last + 1, i); // one run of built pieces
            last = i;
            QCOMPARE(widget->geometry(), QRect(0, doc->segmentTop(i), doc->width(), doc->segmentHeight(i)));
            const QString text = doc->segments()[size_t(i)].document->toPlainText();
            static const QRegularExpression number(QStringLiteral("Section (\\d+)"));
            for (auto it = number.globalMatch(text); it.hasNext();) {
                const int section = it.next().captured(1).toInt();
                QVERIFY(section > lastSection);
                lastSection = section;
            }
            if (!down) {
                if (!firstWidget[size_t(i)])
                    firstWidget[size_t(i)] = widget;
            } else {
                QCOMPARE(doc->segmentHeight(i), measured[size_t(i)]);
                rebuilt += widget != firstWidget[size_t(i)];
            }
        }
        QVERIFY(first >= 0);
        maxBuilt = std::max(maxBuilt, last - first + 1);
        // What is on screen is built and shown.
        const auto [top, at] = topVisiblePiece(*view);
        QVERIFY(top >= first && top <= last);
        QVERIFY(doc->segmentWidget(top)->isVisible());
    };

    for (;;) {
        checkBuilt(false);
        if (bar->value() == 0)
            break;
        bar->setValue(bar->value() - viewport);
        QCoreApplication::processEvents();
    }
    QVERIFY(std::all_of(firstWidget.begin(), firstWidget.end(), [](QWidget* w) { return w != nullptr; }));
    for (int i = 0; i < pieces; ++i)
        measured[size_t(i)] = doc->segmentHeight(i);
    for (;;) {
        checkBuilt(true);
        if (bar->value() >= bar->maximum())
            break;
        const auto [piece, top] = topVisiblePiece(*view);
        const int before = bar->value();
        bar->setValue(before + viewport);
        QCoreApplication::processEvents();
        // Heights were all measured on the way up: nothing above the view moves on the way down.
        QCOMPARE(doc->y() + doc->segmentTop(piece) - view->scrollArea()->offset(),
                 top - (bar->value() - before));
    }
    // Pieces left far behind were released and built again when they came back.
    QVERIFY(rebuilt > pieces / 2);
    QVERIFY2(maxBuilt < 60, qPrintable(QString::number(maxBuilt)));
}

void TestMarkdownView::largeFile_scrollToEndDuringBuildEndsAtTheRealEnd()
{
    write(QStringLiteral("a.md"), readme(300));
    auto view = open(QStringLiteral("a.md"));
    MarkdownPieceColumn* doc = view->document();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // What lands in view is built at once.
    const int last = int(doc->segments().size()) - 1;
    QVERIFY(doc->segmentWidget(last) && doc->segmentWidget(last)->isVisible());
    QCOMPARE(bar->value(), bar->maximum());
    waitUntilBuilt(*view);
    QCoreApplication::processEvents();
    const int pageHeight = view->scrollArea()->document()->height();
    QCOMPARE(pageHeight, 30 + doc->segmentTop(last) + doc->segmentHeight(last) + 48);
    QCOMPARE(bar->maximum(), pageHeight - view->scrollArea()->viewport()->height());
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMarkdownView::largeFile_widthChangeKeepsTopVisiblePiece()
{
    write(QStringLiteral("a.md"), readme(200));
    auto view = open(QStringLiteral("a.md"), 800);
    waitUntilBuilt(*view);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const auto [piece, top] = topVisiblePiece(*view);
    QVERIFY(piece > 10);
    const int passes = view->layoutPasses();

    const int before = view->document()->height();
    view->resize(500, 600);
    QCoreApplication::processEvents();
    QCOMPARE(view->layoutPasses(), passes + 1);
    QCOMPARE(view->document()->width(), 500 - 60);
    QCOMPARE(view->document()->y() + view->document()->segmentTop(piece) - view->scrollArea()->offset(), top);
    waitUntilBuilt(*view);
    QCoreApplication::processEvents();
    QCOMPARE(view->document()->y() + view->document()->segmentTop(piece) - view->scrollArea()->offset(), top);
    QVERIFY(view->document()->height() > before); // the prose takes more lines
    for (int i = 0; i < int(view->document()->segments().size()); ++i) {
        if (QWidget* widget = view->document()->segmentWidget(i))
            QCOMPARE(widget->width(), 500 - 60);
    }
}

void TestMarkdownView::largeFile_newTextMidBuildShowsOnlyTheNewText()
{
    write(QStringLiteral("a.md"), readme(300, "alpha"));
    auto view = open(QStringLiteral("a.md"));
    give(*view, QString::fromUtf8(readme(40, "omega")));
    waitUntilBuilt(*view);
    MarkdownPieceColumn* doc = view->document();
    QCOMPARE(view->source(), QString::fromUtf8(readme(40, "omega")));
    QString text;
    QSet<QWidget*> pieces;
    for (int i = 0; i < int(doc->segments().size()); ++i) {
        if (!doc->segmentWidget(i))
            continue;
        text += doc->segments()[size_t(i)].document->toPlainText();
        pieces.insert(doc->segmentWidget(i));
    }
    QVERIFY(text.contains(QStringLiteral("omega 0")));
    QVERIFY(!text.contains(QStringLiteral("alpha")));
    // Nothing of the old text is left on the page.
    for (QWidget* child : doc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            QVERIFY(pieces.contains(child));
    }
    QCOMPARE(view->scrollArea()->document()->height(),
             std::max(view->scrollArea()->viewport()->height(), 30 + doc->height() + 48));
}

void TestMarkdownView::largeFile_closingDeletesPiecesOverIdleTurns()
{
    write(QStringLiteral("a.md"), readme(100));
    auto view = open(QStringLiteral("a.md"));
    waitUntilBuilt(*view);
    QPointer<MarkdownPieceColumn> doc = view->document();
    QPointer<QWidget> first = doc->segmentWidget(0);
    QPointer<QWidget> last = doc->segmentWidget(int(doc->segments().size()) - 1);
    view.reset();
    // Out of the closed view at once, deleted over the following turns.
    QVERIFY(doc);
    QVERIFY(!doc->isVisible());
    QVERIFY(!doc->parentWidget());
    QTRY_VERIFY_WITH_TIMEOUT(!doc && !first && !last, 20000);
}

void TestMarkdownView::largeFile_rereadKeepsWhatIsInView()
{
    write(QStringLiteral("a.md"), readme(150));
    auto view = open(QStringLiteral("a.md"));
    waitUntilBuilt(*view);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const auto [piece, top] = topVisiblePiece(*view);
    QWidget* shown = view->document()->segmentWidget(piece);

    // Changed below the view: the pieces above and in view keep their widgets and their place.
    QByteArray changed = readme(150);
    changed.replace("return x * 149", "return x * 1490");
    give(*view, QString::fromUtf8(changed));
    waitUntilBuilt(*view);
    QCoreApplication::processEvents();
    QCOMPARE(view->document()->segmentWidget(piece), shown);
    QCOMPARE(topVisiblePiece(*view), std::make_pair(piece, top));

    // Changed above it (taller): what is in view keeps its widget and its place on screen; the offset
    // moves by what was added.
    const int offset = view->scrollArea()->offset();
    changed.replace("## Section 0\n\n", "## Section 0\n\nA paragraph added at the top.\n\nAnd another.\n\n");
    give(*view, QString::fromUtf8(changed));
    waitUntilBuilt(*view);
    QCoreApplication::processEvents();
    QVERIFY(view->source().contains(QStringLiteral("added at the top")));
    QCOMPARE(view->document()->segmentWidget(piece), shown);
    QCOMPARE(topVisiblePiece(*view), std::make_pair(piece, top));
    QVERIFY(view->scrollArea()->offset() > offset);
}

// The parse of a long text is a tree of many small blocks: freeing it took the window's thread over a
// second for 15 MB, on every rewrite and append of the shown file and when the view closed. The old
// parse goes to a pool thread instead; with that thread held, it must still be alive once the new text
// shows (or the view is gone), and go once the thread is free.
void TestMarkdownView::largeFile_oldTextIsLetGoOffTheWindowsThread_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("rewritten") << QStringLiteral("rewritten");
    QTest::newRow("appended") << QStringLiteral("appended");
    QTest::newRow("closed") << QStringLiteral("closed");
}

void TestMarkdownView::largeFile_oldTextIsLetGoOffTheWindowsThread()
{
    QFETCH(QString, action);
    const QByteArray original = readme(120);
    write(QStringLiteral("a.md"), original);
    auto view = open(QStringLiteral("a.md"));
    waitUntilBuilt(*view);
    settle();
    std::weak_ptr<const PreparedMarkdown> old = view->document()->prepared();
    QVERIFY(!old.expired());

    QThreadPool* pool = PreparedMarkdown::releasePool();
    QSemaphore gate;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&gate] { gate.acquire(); });
    const auto openGate = qScopeGuard([&] {
        gate.release(threads);
        pool->waitForDone(20000);
    });

    if (action == QLatin1String("rewritten")) {
        QByteArray changed = original;
        changed.replace("return x * 60\n", "return x * 600\n");
        give(*view, QString::fromUtf8(changed));
        QVERIFY(view->source().contains(QStringLiteral("x * 600")));
    } else if (action == QLatin1String("appended")) {
        QSignalSpy rendered(view.get(), &MarkdownView::rendered);
        view->appendText(QStringLiteral("\n## Added at the end\n"));
        QVERIFY(rendered.wait(20000));
        QVERIFY(view->source().endsWith(QStringLiteral("Added at the end\n")));
    } else {
        QPointer<MarkdownPieceColumn> doc = view->document();
        view.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!doc, 20000);
    }
    QCoreApplication::processEvents();
    QVERIFY2(!old.expired(), "the old text's parse was freed on the window's thread");

    gate.release(threads);
    QTRY_VERIFY_WITH_TIMEOUT(old.expired(), 20000);
}

// Another program's rewrite or append of a long file: the pieces before and after the change keep what
// they had, and the reload's turn takes the changed pieces alone, not every piece of the file again
// (a 15 MB file has tens of thousands of pieces; taking them all again held the window's thread).
void TestMarkdownView::largeFile_changeTakesOnlyTheChangedPieces_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("appended") << QByteArray("\n> A quote 599.\n\n")
                              << QByteArray("\n> A quote 599.\n\n## Added\n\nAt the end.\n");
    QTest::newRow("rewritten in the middle")
        << QByteArray("return x * 300\n") << QByteArray("return X * 300\n");
    QTest::newRow("rewritten at the top")
        << QByteArray("paragraph about alpha 0 ") << QByteArray("paragraph about Alpha 0 ");
}

void TestMarkdownView::largeFile_changeTakesOnlyTheChangedPieces()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray original = readme(600);
    write(QStringLiteral("a.md"), original);
    auto view = open(QStringLiteral("a.md"));
    waitUntilBuilt(*view);
    MarkdownPieceColumn* doc = view->document();
    const int pieces = int(doc->segments().size());
    QVERIFY(pieces > 1000);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 3);
    waitUntilBuilt(*view);
    QCoreApplication::processEvents();
    const auto [piece, top] = topVisiblePiece(*view);
    QWidget* shown = doc->segmentWidget(piece);

    QByteArray changed = original;
    QVERIFY(changed.contains(from));
    changed.replace(from, to);
    const int before = doc->estimatesTaken();
    give(*view, QString::fromUtf8(changed));
    const int taken = doc->estimatesTaken() - before;
    QVERIFY2(taken <= 20,
             qPrintable(QStringLiteral("%1 of %2 pieces estimated again").arg(taken).arg(pieces)));
    waitUntilBuilt(*view);
    QCOMPARE(view->source(), QString::fromUtf8(changed));
    QCOMPARE(doc->segmentWidget(piece), shown);
    QCOMPARE(topVisiblePiece(*view).first, piece);
}

QTEST_MAIN(TestMarkdownView)
#include "tst_markdownview.moc"
