#include "../../app/AppStoresFixture.h"
#include "../../files/FullDisk.h"
#include "components/SlicedPaste.h"
#include "components/ViewFlag.h"
#include "files/TextFileIO.h"
#include "platform/BackgroundTask.h"
#include "platform/DiskLanes.h"
#include "platform/StandardPath.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeDocumentHandOver.h"
#include "preview/editor/CodeLineNumberGutterView.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/PlainTextFeeder.h"
#include "preview/editor/RecoveryNotice.h"
#include "preview/editor/TextPreview.h"
#include "support/EventTurns.h"
#include "support/TestSupport.h"
#include "support/WorkerGate.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolButton>

Q_DECLARE_METATYPE(FileKind)

namespace {

// A JSON object laid out a key a line: many lines, each short.
QByteArray jsonKeyPerLine(int keys)
{
    QByteArray json = "{\n";
    for (int i = 0; i < keys; ++i)
        json += "  \"key_" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ",\n";
    json += "  \"last\": 0\n}\n";
    return json;
}

// A JSON array of numbers on one line of at least `size` bytes, as a minified file has it.
QByteArray jsonArrayOnOneLine(qsizetype size)
{
    QByteArray json = "[";
    for (int i = 0; json.size() < size; ++i)
        json += QByteArray::number(i) + ',';
    json += "0]";
    return json;
}

// Edit mode with the caret at the start of the second line of "first\nbase\n".
CodeTextView* editAfterFirstLine(EditableTextFilePreview& view, PreviewEditController& controller)
{
    controller.beginEditing();
    auto* textView = qobject_cast<CodeTextView*>(view.editor());
    if (!textView)
        return nullptr;
    QTextCursor cursor(textView->document());
    cursor.setPosition(6);
    textView->setTextCursor(cursor);
    return textView;
}

// Runs `changed` whenever a widget's width changes.
class WidthWatch final : public QObject
{
public:
    WidthWatch(QWidget* widget, std::function<void()> changed) : m_changed(std::move(changed))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width())
                m_changed();
        }
        return false;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

// The editable text view over real files in a temporary workspace: loads, edits, saves, and what
// happens when the file changes on disk behind its back.
class TestEditableTextFilePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void save_writesAndItsOwnRefreshDoesNotReload();
    void outsideRewrite_reloadsCleanTextKeepingTheCaretLine();
    void treeLoad_keepsTheEditorAsItIs_data();
    void treeLoad_keepsTheEditorAsItIs();
    void conflict_asksAndFollowsTheAnswer_data();
    void conflict_asksAndFollowsTheAnswer();
    void otherPrograms_neverOverwriteOrGetOverwrittenUnasked();
    void untouchedText_isNeverRewritten_data();
    void untouchedText_isNeverRewritten();
    void lineEndings_surviveEditAndSave_data();
    void lineEndings_surviveEditAndSave();
    void unchangedFile_isNeverWritten();
    void unreadableFile_cannotEnterEditMode_data();
    void unreadableFile_cannotEnterEditMode();
    void editMode_waitsForTheFirstLoad();
    void outsideRewriteToNonUtf8_leavesEditMode();
    void textTypedDuringSave_staysDirty();
    void secondSaveWhileSaving_returnsFalse();
    void saveAndWait_writesBeforeReturning();
    void json_prettyWhileViewingRawWhileEditingAndOnDisk();
    void json_prettyFormIsMadeOnAWorkerAndDroppedWhenEditingResumes();
    void editOnALongJsonFile_putsItsTextInASlicePerTurnWhereItIsShown();
    void editOnATextOfLongLines_goesInOffScreenABoundedRunOfLinesATurn();
    void longJsonFile_viewedIsHeldAsReadNotAsASecondDocumentOfItsLines();
    void restoreOnALongJsonFile_putsTheKeptEditsOverTheFilesText();
    void doneOnALongJsonFile_showsItsLaidOutFormAgainInSlices_data();
    void doneOnALongJsonFile_showsItsLaidOutFormAgainInSlices();
    void minifiedFile_showsItsLongLineBrokenAndNeverLaysItOut_data();
    void minifiedFile_showsItsLongLineBrokenAndNeverLaysItOut();
    void language_followsKindAndSuffix_data();
    void language_followsKindAndSuffix();
    void longFile_textViewKeepsItsWidthWhileItFills();
    void recoveryCopy_isOfferedAndFollowsTheAnswer_data();
    void recoveryCopy_isOfferedAndFollowsTheAnswer();
    void recoveryCopy_ofTheFilesOwnTextOrAGoneFile_isNotOffered_data();
    void recoveryCopy_ofTheFilesOwnTextOrAGoneFile_isNotOffered();
    void keepUnsavedEdits_writesTheEditedTextAndItsBase();
    void recoveryNotice_namesTheTimeToTheMinute();
    void recoveryCopies_ofTwoRuns_offerTheNewestAndDiscardOnlyIt();
    void restore_fillsTheEditorInSlices();
    void restore_ofACopyNoLongerWhole_saysSoAndChangesNothing();
    void restore_ofACopyCutShort_isOfferedOnlyToDiscard();
    void keepUnsavedEdits_whileRestoring_keepsTheCopyBeingRestored();
    void growingFile_getsItsNewLinesWithoutARefill();
    void saveAndWait_onADiskThatDoesNotAnswer_keepsTheEditsInARecoveryCopy();
    void save_thatMayHaveDamagedTheFile_keepsTheEditsInARecoveryCopy();
    void revert_thenLeaveOrReenterEditMode_neverTakesTheThrownAwayText();
    void revert_thenTyping_isRefusedUntilTheFileIsIn();
    void saveDuringALongPaste_waitsAndTakesAllOfIt();
    void saveWhileAnotherProgramsTextIsFetched_waitsAndTakesThePaste_data();
    void saveWhileAnotherProgramsTextIsFetched_waitsAndTakesThePaste();
    void keepUnsavedEdits_duringALongPaste_copiesAllOfItAndLetsItGoOn();
    void keepUnsavedEditsSoon_writesOffTheWindowsThreadAndTakesNoKeyMeanwhile_data();
    void keepUnsavedEditsSoon_writesOffTheWindowsThreadAndTakesNoKeyMeanwhile();
    void json_editWhileItsLaidOutFormGoesIn_leavesTheTextAsTheFileHasIt();
    void offScreenFill_endsWhenTheTextIsReleased();
    void closing_letsATextKeptOffScreenGoUnshown_data();
    void closing_letsATextKeptOffScreenGoUnshown();
    void rewriteAfterEditAndDone_letsTheOldTextGoARunOfLinesATurn();
    void changeOnDiskDuringDone_showsTheLaidOutFormOnlyOnceItIsReady();
    void revert_whileTheFilesTextGoesIn_neverSavesOrKeepsTheThrownAwayText();

private:
    std::unique_ptr<EditableTextFilePreview> open(const QString& name, FileKind kind = FileKind::text);
    QString filePath(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QVERIFY(TestSupport::writeFile(filePath(name), bytes));
    }
    QByteArray read(const QString& name) const { return TestSupport::readFile(filePath(name)); }
    static void type(EditableTextFilePreview& view, const QString& text, bool atStart = true)
    {
        QTextCursor cursor(view.editor()->document());
        cursor.movePosition(atStart ? QTextCursor::Start : QTextCursor::End);
        view.editor()->setTextCursor(cursor);
        view.editor()->insertPlainText(text);
    }
    static bool await(QFuture<bool> future)
    {
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
            return false;
        return future.resultCount() > 0 && future.result();
    }
    // One tree load of the workspace, and the view's check that it triggers.
    void reloadTree(EditableTextFilePreview& view)
    {
        QSignalSpy checked(&view, &EditableTextFilePreview::refreshed);
        m_f->workspaces->loadTree(m_workspace);
        QVERIFY(checked.wait(20000));
    }

    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_resizing;
    std::unique_ptr<PreviewEditController> m_controller;
    Workspace m_workspace;
    QString m_root;
};

void TestEditableTextFilePreview::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_controller = std::make_unique<PreviewEditController>();
    m_root = m_f->makeFolder(QStringLiteral("w"));
    m_workspace = m_f->addWorkspace(m_root);
}

void TestEditableTextFilePreview::cleanup()
{
    m_controller.reset();
    m_resizing.reset();
    m_f.reset();
}

std::unique_ptr<EditableTextFilePreview> TestEditableTextFilePreview::open(const QString& name, FileKind kind)
{
    const QUrl url = QUrl::fromLocalFile(filePath(name));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    auto view =
        std::make_unique<EditableTextFilePreview>(url, kind, *m_controller, *m_f->workspaces, *m_resizing);
    view->setRecoveryCopies(m_f->recoveryCopies.get());
    if (!QTest::qWaitFor([&] { return view->isLoaded(); }, 20000))
        qWarning("the file did not load");
    return view;
}

void TestEditableTextFilePreview::save_writesAndItsOwnRefreshDoesNotReload()
{
    write(QStringLiteral("a.txt"), "one\n");
    auto view = open(QStringLiteral("a.txt"));
    QCOMPARE(view->source(), QStringLiteral("one\n"));
    m_controller->beginEditing();
    QVERIFY(m_controller->isEditing());
    type(*view, QStringLiteral("two "));
    QVERIFY(m_controller->isDirty());
    QVERIFY(m_controller->canSave());

    QSignalSpy loads(view.get(), &EditableTextFilePreview::loaded);
    QSignalSpy checks(view.get(), &EditableTextFilePreview::refreshed);
    const qint64 version = m_f->workspaces->refreshVersion();
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("two one\n"));
    QVERIFY(!m_controller->isDirty());
    // The save scheduled a tree load; the check it triggers finds the file as written.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->workspaces->refreshVersion() > version, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(checks.count() >= 1, 20000);
    QCOMPARE(loads.count(), 0);
    QVERIFY(!view->errorMessage());
    QVERIFY(view->isEditing());
}

void TestEditableTextFilePreview::outsideRewrite_reloadsCleanTextKeepingTheCaretLine()
{
    QByteArray lines;
    for (int i = 1; i <= 400; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    write(QStringLiteral("a.txt"), lines);
    auto view = open(QStringLiteral("a.txt"));
    view->resize(600, 400);
    view->show();
    QTextCursor cursor(view->editor()->document()->findBlockByNumber(300));
    view->editor()->setTextCursor(cursor);
    view->editor()->centerCursor();
    const int scroll = view->editor()->verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    // Another program rewrites it: seen without a tree load, the caret line and scroll kept.
    write(QStringLiteral("a.txt"), "first line\n" + lines);
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), QStringLiteral("first line\n") + QString::fromUtf8(lines),
                              20000);
    QTRY_COMPARE(view->editor()->textCursor().blockNumber(), 300);
    QCOMPARE(view->editor()->verticalScrollBar()->value(), scroll);
    QVERIFY(!view->errorMessage());
}

void TestEditableTextFilePreview::treeLoad_keepsTheEditorAsItIs_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("saveFirst"); // the save's own write refreshes the tree
    QTest::newRow("viewing") << false << false;
    QTest::newRow("editing, unsaved") << true << false;
    QTest::newRow("editing, after a save") << true << true;
}

void TestEditableTextFilePreview::treeLoad_keepsTheEditorAsItIs()
{
    QFETCH(bool, editing);
    QFETCH(bool, saveFirst);
    QByteArray lines;
    for (int i = 1; i <= 400; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    write(QStringLiteral("a.txt"), lines);
    auto view = open(QStringLiteral("a.txt"));
    view->resize(600, 400);
    view->show();
    if (editing) {
        m_controller->beginEditing();
        QCoreApplication::processEvents(); // entering edit mode scrolls to the top once, on the next turn
    }
    QTextCursor cursor(view->editor()->document()->findBlockByNumber(300));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view->editor()->setTextCursor(cursor);
    view->editor()->centerCursor();
    if (editing)
        view->editor()->insertPlainText(QStringLiteral("typed"));
    if (saveFirst)
        QVERIFY(await(m_controller->save()));
    QCoreApplication::processEvents();
    const int scroll = view->editor()->verticalScrollBar()->value();
    const int position = view->editor()->textCursor().position();
    QVERIFY(scroll > 0);

    reloadTree(*view);
    // A (wrong) scroll to the top would wait for the next turn of the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(view->editor()->verticalScrollBar()->value(), scroll);
    QCOMPARE(view->editor()->textCursor().position(), position);
    QCOMPARE(view->editor()->document()->isUndoAvailable(), editing);
    QCOMPARE(m_controller->isDirty(), editing && !saveFirst);
}

void TestEditableTextFilePreview::conflict_asksAndFollowsTheAnswer_data()
{
    QTest::addColumn<bool>("deleted");   // else rewritten by another program
    QTest::addColumn<bool>("overwrite"); // the user's answer
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("changed, cancel") << false << false << QByteArray("theirs, longer");
    QTest::newRow("changed, overwrite") << false << true << QByteArray("mine loaded");
    QTest::newRow("deleted, cancel") << true << false << QByteArray();
    QTest::newRow("deleted, save again") << true << true << QByteArray("mine loaded");
}

void TestEditableTextFilePreview::conflict_asksAndFollowsTheAnswer()
{
    QFETCH(bool, deleted);
    QFETCH(bool, overwrite);
    QFETCH(QByteArray, onDisk);
    write(QStringLiteral("sub/a.txt"), "loaded");
    auto view = open(QStringLiteral("sub/a.txt"));
    QList<TextFileDocument::SaveResult> asked;
    view->setConflictPrompt([&asked, overwrite](TextFileDocument::SaveResult conflict) {
        asked.append(conflict);
        return overwrite;
    });
    m_controller->beginEditing();
    type(*view, QStringLiteral("mine "));
    if (deleted)
        QVERIFY(QDir(filePath(QStringLiteral("sub"))).removeRecursively());
    else
        write(QStringLiteral("sub/a.txt"), "theirs, longer");
    reloadTree(*view);
    QCOMPARE(view->errorMessage(), std::optional<QString>(QStringLiteral("Changed on disk")));
    QCOMPARE(m_controller->errorMessage(), view->errorMessage());
    QCOMPARE(view->source(), QStringLiteral("mine loaded"));

    QCOMPARE(await(m_controller->save()), overwrite);
    QCOMPARE(asked, QList{deleted ? TextFileDocument::SaveResult::deletedOnDisk
                                  : TextFileDocument::SaveResult::changedOnDisk});
    QCOMPARE(read(QStringLiteral("sub/a.txt")), onDisk);
    QCOMPARE(QFileInfo::exists(filePath(QStringLiteral("sub/a.txt"))), !onDisk.isEmpty());
    QCOMPARE(m_controller->isDirty(), !overwrite);
    QCOMPARE(view->source(), QStringLiteral("mine loaded"));
    if (overwrite) {
        QVERIFY(!view->errorMessage());
        return;
    }
    QCOMPARE(view->errorMessage(), std::optional<QString>(QStringLiteral("Changed on disk")));
    // Revert reads the file again: the other program's text, or nothing where it was deleted. The
    // edits are thrown away at once, though shown until that text is in.
    m_controller->revert();
    QVERIFY(!m_controller->isDirty());
    QVERIFY(view->document().isReverting());
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), QString::fromUtf8(onDisk), 20000);
    QVERIFY(!m_controller->isDirty());
}

void TestEditableTextFilePreview::otherPrograms_neverOverwriteOrGetOverwrittenUnasked()
{
    write(QStringLiteral("a.txt"), "one\n");
    auto view = open(QStringLiteral("a.txt"));
    bool answer = false;
    QList<TextFileDocument::SaveResult> asked;
    view->setConflictPrompt([&](TextFileDocument::SaveResult conflict) {
        asked << conflict;
        return answer;
    });
    const auto shell = [this](const QString& script) {
        QProcess sh;
        sh.setWorkingDirectory(m_root);
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        return sh.waitForFinished(20000) && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
    };
    m_controller->beginEditing();
    type(*view, QStringLiteral("mine "));

    // Another program rewrites it keeping size and time (cp -p): the user keeps theirs on disk, then
    // chooses to overwrite.
    QVERIFY(shell(QStringLiteral("printf 'two\\n' > b && touch -r a.txt b && cp -p b a.txt && rm b")));
    QVERIFY(!await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("two\n"));
    answer = true;
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("mine one\n"));

    // Deleted and made again by another program while the user edits: kept on Cancel; Revert shows it.
    type(*view, QStringLiteral("x"));
    QVERIFY(shell(QStringLiteral("rm a.txt && printf 'three\\n' > a.txt")));
    answer = false;
    QVERIFY(!await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("three\n"));
    m_controller->revert();
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), QStringLiteral("three\n"), 20000);
    QVERIFY(!m_controller->isDirty());

    // Deleted while the user edits: "Save" writes it again.
    type(*view, QStringLiteral("y"));
    QVERIFY(shell(QStringLiteral("rm a.txt")));
    answer = true;
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("ythree\n"));
    using R = TextFileDocument::SaveResult;
    QCOMPARE(asked, (QList<R>{R::changedOnDisk, R::changedOnDisk, R::changedOnDisk, R::deletedOnDisk}));
}

void TestEditableTextFilePreview::untouchedText_isNeverRewritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("editable");
    QTest::newRow("mixed line breaks") << QByteArray("a\nb\r\nc\rd\n") << true;
    QTest::newRow("no-break space") << QByteArray("a\xC2\xA0z\n") << true;
    QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9z\n") << false;
    QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8z\n") << false;
    QTest::newRow("U+FDD0 and U+FDD1") << QByteArray("a\xEF\xB7\x90z\xEF\xB7\x91\n") << false;
}

void TestEditableTextFilePreview::untouchedText_isNeverRewritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, editable);
    write(QStringLiteral("m.txt"), bytes);
    auto view = open(QStringLiteral("m.txt"));
    view->show();
    const MarkdownFileMetadata before = MarkdownFileMetadata::read(filePath(QStringLiteral("m.txt")));
    m_controller->beginEditing();
    QCOMPARE(view->isEditing(), editable);
    QCOMPARE(m_controller->canBeginEditing(), editable);
    if (!editable) {
        // Shown as it is, read-only, with a one-line notice.
        QCOMPARE(view->errorMessage(), std::optional<QString>(TextFileDocument::readOnlyTextMessage));
        QCOMPARE(view->displayedText().size(), QString::fromUtf8(bytes).size());
    } else {
        // Real keys: "x", then BackSpace, then Ctrl+S.
        QTest::keyClick(view->editor(), Qt::Key_X);
        QVERIFY(m_controller->isDirty());
        QTest::keyClick(view->editor(), Qt::Key_Backspace);
        QVERIFY(!m_controller->isDirty());
        QTest::keyClick(view->editor(), Qt::Key_S, Qt::ControlModifier);
    }
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("m.txt")), bytes);
    QCOMPARE(MarkdownFileMetadata::read(filePath(QStringLiteral("m.txt"))), before);
}

void TestEditableTextFilePreview::lineEndings_surviveEditAndSave_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QByteArray("X\r\na\r\nb\r\n");
    QTest::newRow("lone cr") << QByteArray("a\rb") << QByteArray("X\ra\rb");
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF"
                                       "a\nb")
                         << QByteArray("\xEF\xBB\xBF"
                                       "X\na\nb");
    QTest::newRow("bom and crlf") << QByteArray("\xEF\xBB\xBF"
                                                "a\r\n")
                                  << QByteArray("\xEF\xBB\xBF"
                                                "X\r\na\r\n");
    QTest::newRow("no-break space") << QByteArray("a\xC2\xA0"
                                                  "b")
                                    << QByteArray("X\na\xC2\xA0"
                                                  "b");
}

void TestEditableTextFilePreview::lineEndings_surviveEditAndSave()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, saved);
    write(QStringLiteral("e.txt"), original);
    auto view = open(QStringLiteral("e.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("X\n"));
    QVERIFY(m_controller->isDirty());
    // Undoing back to the loaded text is clean again.
    view->editor()->undo();
    QTRY_VERIFY(!m_controller->isDirty());
    type(*view, QStringLiteral("X\n"));
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("e.txt")), saved);
}

void TestEditableTextFilePreview::unchangedFile_isNeverWritten()
{
    write(QStringLiteral("u.txt"), "a\r\nb");
    auto view = open(QStringLiteral("u.txt"));
    const MarkdownFileMetadata before = MarkdownFileMetadata::read(filePath(QStringLiteral("u.txt")));
    QVERIFY(await(m_controller->save())); // viewing
    m_controller->beginEditing();
    QVERIFY(await(m_controller->save())); // editing, clean
    type(*view, QStringLiteral("x"));
    view->editor()->textCursor().deletePreviousChar();
    QTRY_VERIFY(!m_controller->isDirty()); // the same text again, typed by hand
    QVERIFY(await(m_controller->save()));
    QCOMPARE(MarkdownFileMetadata::read(filePath(QStringLiteral("u.txt"))), before);
    QCOMPARE(read(QStringLiteral("u.txt")), QByteArray("a\r\nb"));
}

void TestEditableTextFilePreview::unreadableFile_cannotEnterEditMode_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file
    QTest::addColumn<bool>("canEdit");
    QTest::newRow("latin-1") << QByteArray("caf\xE9 cr\xE8me") << false;
    QTest::newRow("binary bytes in a log") << QByteArray("ok\n\xFF\xFE\x00garbage", 13) << false;
    QTest::newRow("missing: editing creates it") << QByteArray() << true;
}

void TestEditableTextFilePreview::unreadableFile_cannotEnterEditMode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, canEdit);
    if (!bytes.isEmpty())
        write(QStringLiteral("x.log"), bytes);
    auto view = open(QStringLiteral("x.log"));
    // A missing file says so rather than blaming its encoding.
    QCOMPARE(view->errorMessage(),
             std::optional<QString>(bytes.isEmpty() ? QStringLiteral("File is missing")
                                                    : QStringLiteral("Cannot read UTF-8")));
    QCOMPARE(m_controller->errorMessage(), view->errorMessage());
    QCOMPARE(m_controller->canBeginEditing(), canEdit);
    QCOMPARE(m_controller->canToggleEditMode(), canEdit);
    m_controller->beginEditing();
    QCOMPARE(view->isEditing(), canEdit);
    if (canEdit) {
        QVERIFY(!view->errorMessage()); // entering edit mode clears the message
        type(*view, QStringLiteral("created"));
        QVERIFY(await(m_controller->save()));
        QCOMPARE(read(QStringLiteral("x.log")), QByteArray("created"));
    } else {
        QCOMPARE(read(QStringLiteral("x.log")), bytes);
    }
}

void TestEditableTextFilePreview::editMode_waitsForTheFirstLoad()
{
    write(QStringLiteral("a.txt"), "content");
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("a.txt")));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview view(url, FileKind::text, *m_controller, *m_f->workspaces, *m_resizing);
    // Nothing has been read yet: edit mode cannot begin, so nothing typed can overwrite the file.
    QVERIFY(!m_controller->canBeginEditing());
    m_controller->beginEditing();
    QVERIFY(!view.isEditing());
    QTRY_VERIFY(view.isLoaded());
    QVERIFY(m_controller->canBeginEditing());
    m_controller->beginEditing();
    QVERIFY(view.isEditing());
    QCOMPARE(view.source(), QStringLiteral("content"));
}

void TestEditableTextFilePreview::outsideRewriteToNonUtf8_leavesEditMode()
{
    write(QStringLiteral("a.txt"), "text");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    write(QStringLiteral("a.txt"), "caf\xE9!");
    reloadTree(*view);
    QTRY_COMPARE(view->errorMessage(), std::optional<QString>(QStringLiteral("Cannot read UTF-8")));
    QVERIFY(!view->isEditing());
    QVERIFY(!m_controller->canBeginEditing());
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("caf\xE9!"));
}

void TestEditableTextFilePreview::textTypedDuringSave_staysDirty()
{
    write(QStringLiteral("a.txt"), "base");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("1"));
    // The first write waits until 2 is typed.
    QSemaphore entered;
    QSemaphore proceed;
    int writes = 0;
    view->document().setWriter([&](const QString& file, const QByteArray& bytes,
                                   const std::optional<TextFileWriter::LoadedFile>& loaded,
                                   TextFileDocument::SaveMode mode) {
        if (writes++ == 0) {
            entered.release();
            proceed.acquire();
        }
        return TextFileWriter::save(file, bytes, loaded, mode);
    });
    QFuture<bool> saving = m_controller->save();
    QVERIFY(m_controller->isSaving());
    QVERIFY(!m_controller->canSave());
    QVERIFY(QTest::qWaitFor([&] { return entered.tryAcquire(); }, 10000));
    type(*view, QStringLiteral("2"));
    proceed.release();
    // Written, but text remains unsaved: whoever waits on this save must not move on.
    QVERIFY(!await(saving));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("1base"));
    QVERIFY(view->document().isSavedText(QStringLiteral("1base")));
    QVERIFY(m_controller->isDirty());
    QVERIFY(!view->errorMessage());
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("21base"));
}

void TestEditableTextFilePreview::secondSaveWhileSaving_returnsFalse()
{
    write(QStringLiteral("a.txt"), "base");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("x"));
    QFuture<bool> first = m_controller->save();
    QFuture<bool> second = m_controller->save();
    QVERIFY(second.isFinished());
    QVERIFY(!second.result());
    QVERIFY(await(first));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("xbase"));
}

void TestEditableTextFilePreview::saveAndWait_writesBeforeReturning()
{
    write(QStringLiteral("a.txt"), "base");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("x"));
    QFuture<bool> running = m_controller->save();
    type(*view, QStringLiteral("y"));
    // Waits for the running save, then writes the rest.
    QVERIFY(m_controller->saveAndWait());
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("yxbase"));
    QVERIFY(!m_controller->isDirty());
    QVERIFY(!m_controller->isSaving());
    // The running save's own continuation, once handed back, changes nothing afterwards.
    BackgroundTask::diskPool()->waitForDone();
    DiskLanes::waitForEveryLane();
    QCoreApplication::sendPostedEvents();
    QVERIFY(view->document().isSavedText(QStringLiteral("yxbase")));
    QVERIFY(!view->isDirty());
}

void TestEditableTextFilePreview::json_prettyWhileViewingRawWhileEditingAndOnDisk()
{
    const QByteArray raw(R"({"b": 1.0, "a": [1, 2]})");
    write(QStringLiteral("c.json"), raw);
    auto view = open(QStringLiteral("c.json"), FileKind::code);
    QCOMPARE(view->language(), QStringLiteral("json"));
    QCOMPARE(view->displayedText(), QStringLiteral("{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"b\" : 1.0\n}"));
    QCOMPARE(view->source(), QString::fromUtf8(raw));
    m_controller->beginEditing();
    QTRY_COMPARE(view->displayedText(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
    type(*view, QStringLiteral(" "), false);
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("c.json")), raw + ' ');
    m_controller->finishEditing();
    QTRY_VERIFY(view->displayedText().startsWith(QStringLiteral("{\n  \"a\"")));

    write(QStringLiteral("d.jsonc"), "{\"a\": 1 // why\n}");
    auto commented = open(QStringLiteral("d.jsonc"), FileKind::code);
    QCOMPARE(commented->displayedText(), QStringLiteral("{\"a\": 1 // why\n}"));
}

// A minified file is one line of many thousand characters. Qt lays a line out whole, and laid it out
// again with each slice that went in: a megabyte took minutes to show. Viewed, the line is shown broken
// into several (a JSON file in its pretty form), and the file's text, which only edit mode shows, stays
// as it was read meanwhile, in no document that anyone could lay out.
void TestEditableTextFilePreview::minifiedFile_showsItsLongLineBrokenAndNeverLaysItOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("raw");
    const QByteArray array = jsonArrayOnOneLine(224 * 1024);
    QTest::newRow("JSON") << "min.json" << array;
    QTest::newRow("JavaScript") << "min.js" << QByteArray("var a=") + array + ";";
}

void TestEditableTextFilePreview::minifiedFile_showsItsLongLineBrokenAndNeverLaysItOut()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, raw);
    write(name, raw);
    auto view = open(name, FileKind::code);
    QTRY_VERIFY(view->displayedText().count(QLatin1Char('\n')) > 10);
    QCOMPARE(view->source(), QString::fromUtf8(raw));
    const auto lines = QStringView(view->displayedText()).split(u'\n');
    const qsizetype longest = std::max_element(lines.begin(), lines.end(), [](QStringView a, QStringView b) {
                                  return a.size() < b.size();
                              })->size();
    QVERIFY2(longest <= TextPreview::longestShownLine, qPrintable(QString::number(longest)));
    // Kept as read: no document holds the line, so nothing can lay it out.
    QVERIFY(view->document().holdsTextAside());
    QCOMPARE(view->document().text()->characterCount(), 1);

    // A line this long would be laid out whole on every key: Edit is offered, and says why the file
    // stays read-only.
    QVERIFY(m_controller->canBeginEditing());
    m_controller->beginEditing();
    QVERIFY(!view->isEditing());
    QCOMPARE(m_controller->errorMessage(), std::optional(TextFileDocument::lineTooLongMessage));
    QVERIFY(m_controller->canBeginEditing());
    QVERIFY(view->editor()->isReadOnly());
    TestSupport::runTurns();
    QVERIFY(view->displayedText().count(QLatin1Char('\n')) > 10);
    QCOMPARE(view->document().text()->characterCount(), 1);
    QCOMPARE(view->source(), QString::fromUtf8(raw));
}

// Edit on a text shown with its long lines broken (lines long enough to be laid out again with each
// slice that went in where they are shown) puts it into the document off screen, behind the form shown,
// a run of lines a turn: 128 KB a turn was ten thousand short lines, a quarter of a second each.
void TestEditableTextFilePreview::editOnATextOfLongLines_goesInOffScreenABoundedRunOfLinesATurn()
{
    QByteArray raw = "var long = \"" + QByteArray(5000, 'x') + "\";\n";
    raw += QByteArray("call(1);\n").repeated(60000);
    write(QStringLiteral("long.js"), raw);
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("long.js")));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview view(url, FileKind::code, *m_controller, *m_f->workspaces, *m_resizing);
    TextFileDocument& doc = view.document();
    QVERIFY(QTest::qWaitFor([&] { return view.isLoaded(); }, 20000));
    QTextDocument* laidOut = view.editor()->document();
    QVERIFY(laidOut != doc.text());
    QCOMPARE(doc.text()->blockCount(), 1);
    m_controller->beginEditing();
    int turns = 0;
    // The first run goes in on the click's own turn.
    int lines = doc.text()->blockCount();
    int mostLines = lines - 1;
    while (!doc.isEditing() && turns < 1000000) {
        QCoreApplication::processEvents();
        const int now = doc.text()->blockCount();
        mostLines = std::max(mostLines, now - lines);
        lines = now;
        ++turns;
        QVERIFY(doc.isEditing() || view.editor()->document() == laidOut);
    }
    QVERIFY(doc.isEditing());
    QCOMPARE(doc.text()->blockCount(), int(raw.count('\n')) + 1);
    QCOMPARE(doc.source(), QString::fromUtf8(raw));
    QVERIFY2(mostLines <= EditableTextFilePreview::offScreenSliceLines,
             qPrintable(QString::number(mostLines)));
}

// Viewed, a JSON file shows its laid-out form alone: the text as the file has it stays as it was read
// until Edit asks for it. Kept as a second document beside the laid-out form, a file of a million lines
// held both of them, a third of a gigabyte, and took seconds more to show. Edit brings it in, and with
// nothing typed the file keeps its bytes.
void TestEditableTextFilePreview::longJsonFile_viewedIsHeldAsReadNotAsASecondDocumentOfItsLines()
{
    const QByteArray raw = jsonKeyPerLine(30000);
    write(QStringLiteral("long.json"), raw);
    auto view = open(QStringLiteral("long.json"), FileKind::code);
    QVERIFY(view->isLoaded());
    QVERIFY(view->displayedText().startsWith(QStringLiteral("{\n  \"key_0\" : 0,")));
    QTextDocument* own = view->document().text();
    QCOMPARE(own->blockCount(), 1);
    QCOMPARE(own->characterCount(), 1);
    QCOMPARE(view->source(), QString::fromUtf8(raw));

    m_controller->beginEditing();
    QTRY_VERIFY(view->isEditing() && view->editor()->document() == own &&
                !view->codeEditor()->isHandingOver());
    QCOMPARE(view->displayedText(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
    QVERIFY(m_controller->saveAndWait());
    m_controller->finishEditing();
    QVERIFY(!view->isEditing());
    QCOMPARE(read(QStringLiteral("long.json")), raw);
}

// Edits kept from an earlier run of a long JSON file go over the file's text: restoring waits for the
// text kept as read to be in and shown, and never pastes into the laid-out form on screen meanwhile.
void TestEditableTextFilePreview::restoreOnALongJsonFile_putsTheKeptEditsOverTheFilesText()
{
    const QByteArray raw = jsonKeyPerLine(30000);
    write(QStringLiteral("long.json"), raw);
    const QString path = StandardPath::standardized(filePath(QStringLiteral("long.json")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    const QString kept = QString::fromUtf8(jsonKeyPerLine(20000));
    QVERIFY(copies.write({path, TextFileWriter::contentHash(raw), QDateTime::currentDateTimeUtc(), kept}));

    auto view = open(QStringLiteral("long.json"), FileKind::code);
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    notice->restoreButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRestoring() && view->isEditing() && view->source() == kept, 30000);
    QCOMPARE(view->editor()->document(), view->document().text());
    QVERIFY(m_controller->isDirty());
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));
    view->editor()->undo();
    QCOMPARE(view->source(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
}

// A long JSON file shown laid out keeps its text as read: pressing Edit puts it into the document a
// slice per turn where the editor shows it (in one turn it held the window for seconds), taking no keys
// until all of it is in. Put in off screen and then handed over, each line was gone over twice, and the
// hand-over's last turn went over every line once more.
void TestEditableTextFilePreview::editOnALongJsonFile_putsItsTextInASlicePerTurnWhereItIsShown()
{
    const QByteArray raw = jsonKeyPerLine(30000);
    write(QStringLiteral("long.json"), raw);
    auto view = open(QStringLiteral("long.json"), FileKind::code);
    QTRY_VERIFY(view->displayedText().startsWith(QStringLiteral("{\n  \"key_0\" : 0,")));
    QTextDocument* own = view->document().text();
    QVERIFY(view->editor()->document() != own);

    m_controller->beginEditing();
    int turns = 0;
    while (!view->isEditing() && turns < 100000) {
        QCOMPARE(view->editor()->document(), own);
        QVERIFY(view->editor()->isReadOnly());
        QVERIFY(!view->codeEditor()->isHandingOver());
        QVERIFY(!m_controller->isDirty());
        QCoreApplication::processEvents();
        ++turns;
    }
    QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
    QVERIFY(view->isEditing());
    QCOMPARE(view->editor()->document(), own);
    QVERIFY(!view->codeEditor()->isHandingOver());
    QVERIFY(!view->editor()->isReadOnly());
    QCOMPARE(view->displayedText(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
    type(*view, QStringLiteral("x"), false);
    QVERIFY(m_controller->isDirty());
}

// Leaving edit mode on a long JSON file shows its laid-out form again, made ready for the editor a
// slice per turn (taken back in one turn, its lines were laid out and measured for a second), and
// holding the text as saved.
void TestEditableTextFilePreview::doneOnALongJsonFile_showsItsLaidOutFormAgainInSlices_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed") << QString();
    QTest::newRow("a line typed and saved") << QStringLiteral("  \"added\": 1,\n");
}

void TestEditableTextFilePreview::doneOnALongJsonFile_showsItsLaidOutFormAgainInSlices()
{
    QFETCH(QString, typed);
    const QByteArray raw = jsonKeyPerLine(30000);
    write(QStringLiteral("long.json"), raw);
    auto view = open(QStringLiteral("long.json"), FileKind::code);
    QTRY_VERIFY(view->displayedText().startsWith(QStringLiteral("{\n  \"key_0\" : 0,")));
    const QString pretty = view->displayedText();
    QTextDocument* laidOut = view->editor()->document();
    QTextDocument* own = view->document().text();
    QVERIFY(laidOut != own);

    m_controller->beginEditing();
    QTRY_VERIFY(view->isEditing());
    QCOMPARE(view->editor()->document(), own);
    QVERIFY(!view->codeEditor()->isHandingOver());
    if (!typed.isEmpty()) {
        QTextCursor cursor(own);
        cursor.setPosition(2);
        view->editor()->setTextCursor(cursor);
        view->editor()->insertPlainText(typed);
        QVERIFY(m_controller->saveAndWait());
        QCOMPARE(read(QStringLiteral("long.json")), QByteArray("{\n") + typed.toUtf8() + raw.mid(2));
    }

    m_controller->finishEditing();
    QVERIFY(!view->isEditing());
    bool handedOver = false;
    int turns = 0;
    while (view->editor()->document() != laidOut && turns < 200000) {
        handedOver = handedOver || view->codeEditor()->isHandingOver();
        QCoreApplication::processEvents();
        ++turns;
    }
    QCOMPARE(view->editor()->document(), laidOut);
    QVERIFY2(handedOver, "the laid-out form was shown again in one turn");
    if (typed.isEmpty()) {
        QCOMPARE(view->displayedText(), pretty);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            view->displayedText().startsWith(QStringLiteral("{\n  \"added\" : 1,\n  \"key_0\" : 0,")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(view->displayedText().count(QLatin1Char('\n')),
                                  pretty.count(QLatin1Char('\n')) + 1, 20000);
    }
    QVERIFY(!m_controller->isDirty());
}

void TestEditableTextFilePreview::json_prettyFormIsMadeOnAWorkerAndDroppedWhenEditingResumes()
{
    const QByteArray raw(R"({"b": 1, "a": 2})");
    const QString pretty = QStringLiteral("{\n  \"a\" : 2,\n  \"b\" : 1\n}");
    write(QStringLiteral("c.json"), raw);
    auto view = open(QStringLiteral("c.json"), FileKind::code);
    QCOMPARE(view->displayedText(), pretty);
    m_controller->beginEditing();
    QTRY_COMPARE(view->displayedText(), QString::fromUtf8(raw));
    // A saved change: the pretty form made at the load no longer fits.
    type(*view, QStringLiteral(" "), false);
    QVERIFY(await(m_controller->save()));
    const QString edited = QString::fromUtf8(raw + ' ');

    // Every worker busy: whatever the view hands them waits.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore gate;
    struct Release
    {
        QThreadPool* pool;
        QSemaphore& gate;
        int count;
        ~Release()
        {
            gate.release(count);
            pool->waitForDone();
        }
    } release{pool, gate, pool->maxThreadCount()};
    for (int i = 0; i < release.count; ++i)
        pool->start([&gate] { gate.acquire(); });

    // Ending edit mode leaves the text as it stands until the pretty form comes from a worker.
    m_controller->finishEditing();
    QVERIFY(!m_controller->isEditing());
    QCoreApplication::processEvents();
    QCOMPARE(view->displayedText(), edited);
    // Editing again before it comes: the late pretty form must not replace the text being edited.
    m_controller->beginEditing();
    QVERIFY(m_controller->isEditing());
    gate.release(release.count);
    release.count = 0;
    pool->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(view->displayedText(), edited);
    QVERIFY(!view->editor()->isReadOnly());

    m_controller->finishEditing();
    QTRY_COMPARE(view->displayedText(), pretty);
}

void TestEditableTextFilePreview::language_followsKindAndSuffix_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::newRow("markdown whatever the suffix") << FileKind::markdown << "/w/a.MD"
                                                  << "markdown";
    QTest::newRow("tsx") << FileKind::code << "/w/a.tsx"
                         << "typescript";
    QTest::newRow("zsh") << FileKind::code << "/w/a.zsh"
                         << "bash";
    QTest::newRow("plist") << FileKind::code << "/w/a.plist"
                           << "xml";
    QTest::newRow(".env") << FileKind::code << "/w/.env"
                          << "config";
    QTest::newRow("csv") << FileKind::text << "/w/a.CSV"
                         << "text";
    QTest::newRow("swift passes through") << FileKind::code << "/w/a.Swift"
                                          << "swift";
}

void TestEditableTextFilePreview::language_followsKindAndSuffix()
{
    QFETCH(FileKind, kind);
    QFETCH(QString, path);
    QFETCH(QString, language);
    QCOMPARE(EditableTextFilePreview::languageFor(kind, path), language);
}

namespace {

enum class Answer
{
    restore,
    discard,
    // The user edits the file's own text and saves it.
    save,
};

} // namespace
Q_DECLARE_METATYPE(Answer)

void TestEditableTextFilePreview::recoveryCopy_isOfferedAndFollowsTheAnswer_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("changedSince");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("restore") << FileKind::text << false << Answer::restore;
    QTest::newRow("restore into rendered Markdown") << FileKind::markdown << false << Answer::restore;
    QTest::newRow("restore, file changed since") << FileKind::text << true << Answer::restore;
    QTest::newRow("discard") << FileKind::text << false << Answer::discard;
    QTest::newRow("save instead") << FileKind::text << false << Answer::save;
}

void TestEditableTextFilePreview::recoveryCopy_isOfferedAndFollowsTheAnswer()
{
    QFETCH(FileKind, kind);
    QFETCH(bool, changedSince);
    QFETCH(Answer, answer);
    const QString name =
        kind == FileKind::markdown ? QStringLiteral("notes.md") : QStringLiteral("notes.txt");
    const QByteArray loadedFrom = "# Plan\nfirst\n";
    const QByteArray onDisk = changedSince ? QByteArray("# Plan\nrewritten by the agent\n") : loadedFrom;
    write(name, onDisk);
    const QString path = StandardPath::standardized(filePath(name));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    const QString kept = QStringLiteral("# Plan\nfirst\nand what the user typed before the end\n");
    QVERIFY(
        copies.write({path, TextFileWriter::contentHash(loadedFrom), QDateTime::currentDateTimeUtc(), kept}));

    auto view = open(name, kind);
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    QVERIFY(notice->restoreButton()->text().startsWith(QStringLiteral("Restore unsaved edits from ")));
    QCOMPARE(notice->discardButton()->text(), QStringLiteral("Discard"));
    QCOMPARE(!notice->changedLabel()->isHidden(), changedSince);
    // Offered, not applied: the file and the editor hold the file's text.
    QVERIFY(!m_controller->isDirty());
    QCOMPARE(view->source(), QString::fromUtf8(onDisk));

    QList<TextFileDocument::SaveResult> asked;
    view->setConflictPrompt([&asked](TextFileDocument::SaveResult conflict) {
        asked << conflict;
        return false;
    });
    switch (answer) {
    case Answer::restore:
        notice->restoreButton()->click();
        QTRY_COMPARE(view->source(), kept);
        QVERIFY(m_controller->isEditing());
        QVERIFY(m_controller->isDirty());
        QCOMPARE(read(name), onDisk);
        // The kept text was made on bytes the file no longer holds: a save asks first.
        QCOMPARE(m_controller->errorMessage(),
                 changedSince ? std::optional(TextFileDocument::changedOnDiskMessage) : std::nullopt);
        QCOMPARE(await(m_controller->save()), !changedSince);
        QCOMPARE(asked.size(), changedSince ? 1 : 0);
        QCOMPARE(read(name), changedSince ? onDisk : kept.toUtf8());
        break;
    case Answer::discard:
        notice->discardButton()->click();
        QVERIFY(!m_controller->isDirty());
        QCOMPARE(view->source(), QString::fromUtf8(onDisk));
        break;
    case Answer::save:
        m_controller->beginEditing();
        QTRY_VERIFY(!m_controller->isDirty() && m_controller->isEditing());
        type(*view, QStringLiteral("typed now\n"));
        QVERIFY(await(m_controller->save()));
        QCOMPARE(read(name), "typed now\n" + onDisk);
        break;
    }
    QVERIFY(notice->isHidden());
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));
}

void TestEditableTextFilePreview::recoveryCopy_ofTheFilesOwnTextOrAGoneFile_isNotOffered_data()
{
    QTest::addColumn<bool>("fileGone");
    QTest::addColumn<bool>("copyKept");
    // Saved as the application ended: the file already holds the kept text.
    QTest::newRow("same text as the file") << false << false;
    QTest::newRow("file gone") << true << true;
}

void TestEditableTextFilePreview::recoveryCopy_ofTheFilesOwnTextOrAGoneFile_isNotOffered()
{
    QFETCH(bool, fileGone);
    QFETCH(bool, copyKept);
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    QVERIFY(copies.write({path, TextFileWriter::contentHash("saved\n"), QDateTime::currentDateTimeUtc(),
                          QStringLiteral("saved\n")}));
    if (fileGone)
        QVERIFY(QFile::remove(path));
    auto view = open(QStringLiteral("a.txt"));
    // The copy is looked up off the UI thread; once every job has run, nothing is offered.
    BackgroundTask::diskPool()->waitForDone();
    DiskLanes::waitForEveryLane();
    QCoreApplication::processEvents();
    QTRY_COMPARE(QFile::exists(copies.copyPathFor(path)), copyKept);
    QVERIFY(view->recoveryNotice()->isHidden());
    QVERIFY(!m_controller->isDirty());
}

void TestEditableTextFilePreview::keepUnsavedEdits_writesTheEditedTextAndItsBase()
{
    write(QStringLiteral("a.txt"), "line\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    auto view = open(QStringLiteral("a.txt"));
    // Nothing unsaved: nothing written.
    QVERIFY(view->document().keepUnsavedEdits());
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));

    m_controller->beginEditing();
    type(*view, QStringLiteral("typed "));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QVERIFY(m_controller->document()->keepUnsavedEdits());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const std::optional<RecoveryCopyStore::Copy> copy = copies.read(path);
    QVERIFY(copy);
    QCOMPARE(copy->text, QStringLiteral("typed line\n"));
    QCOMPARE(copy->loadedHash, std::optional(TextFileWriter::contentHash("line\n")));
    QVERIFY(copy->savedAt >= before.addMSecs(-1) && copy->savedAt <= after);
    // The file itself is left as it was.
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("line\n"));
}

void TestEditableTextFilePreview::recoveryCopies_ofTwoRuns_offerTheNewestAndDiscardOnlyIt()
{
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const QString folder = m_f->recoveryCopies->folder();
    const RecoveryCopyStore older(folder, QStringLiteral("older-run"));
    const RecoveryCopyStore newer(folder, QStringLiteral("newer-run"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray hash = TextFileWriter::contentHash("saved\n");
    QVERIFY(newer.write({path, hash, now, QStringLiteral("newer edits\n")}));
    QVERIFY(older.write({path, hash, now.addSecs(-60), QStringLiteral("older edits\n")}));

    auto view = open(QStringLiteral("a.txt"));
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    notice->discardButton()->click();
    QVERIFY(!QFile::exists(newer.copyPathFor(path)));
    QVERIFY(QFile::exists(older.copyPathFor(path)));
    // The other run's edits are offered next.
    QTRY_VERIFY(!notice->isHidden());
    notice->restoreButton()->click();
    QTRY_COMPARE(view->source(), QStringLiteral("older edits\n"));
    QVERIFY(!QFile::exists(older.copyPathFor(path)));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("saved\n"));
}

void TestEditableTextFilePreview::restore_fillsTheEditorInSlices()
{
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    const QString kept = QStringLiteral("a line of the kept edits\n").repeated(40000);
    QVERIFY(
        copies.write({path, TextFileWriter::contentHash("saved\n"), QDateTime::currentDateTimeUtc(), kept}));

    auto view = open(QStringLiteral("a.txt"));
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    notice->restoreButton()->click();
    // The text is read and put in over later turns, the window answering between them.
    QVERIFY(view->editor()->document()->characterCount() - 1 < kept.size());
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), kept, 20000);
    QVERIFY(m_controller->isDirty());
    QVERIFY(!view->editor()->isReadOnly());
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));
    // One step of undo gives the file's text back.
    view->editor()->undo();
    QCOMPARE(view->source(), QStringLiteral("saved\n"));
    QVERIFY(!m_controller->isDirty());
}

void TestEditableTextFilePreview::restore_ofACopyNoLongerWhole_saysSoAndChangesNothing()
{
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    QVERIFY(copies.write({path, TextFileWriter::contentHash("saved\n"), QDateTime::currentDateTimeUtc(),
                          QStringLiteral("kept edits\n")}));
    // A byte of the text changed on disk, its length not: the offer, made from the description alone,
    // cannot tell; the restore can.
    QByteArray bytes = TestSupport::readFile(copies.copyPathFor(path));
    bytes[bytes.size() - 2] = 'X';
    QFile copy(copies.copyPathFor(path));
    QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(copy.write(bytes), bytes.size());
    copy.close();

    auto view = open(QStringLiteral("a.txt"));
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    notice->restoreButton()->click();
    QTRY_VERIFY(!view->isRestoring());
    QVERIFY(!notice->isHidden());
    QVERIFY(!notice->restoreButton()->isEnabled());
    QCOMPARE(
        notice->changedLabel()->text(),
        QStringLiteral("The kept edits can no longer be read. The copy stays at %1 until you discard it.")
            .arg(copies.copyPathFor(path)));
    QCOMPARE(view->source(), QStringLiteral("saved\n"));
    QVERIFY(!m_controller->isDirty());
    // Discard still removes it.
    notice->discardButton()->click();
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));
    QTRY_VERIFY(notice->isHidden());
}

// A copy cut short inside a character (a full disk, a crash of the system), its description counting
// the whole text: offered as what it is and where it lies, never restored in part, and removed only by
// Discard, not by a save of the file.
void TestEditableTextFilePreview::restore_ofACopyCutShort_isOfferedOnlyToDiscard()
{
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    const RecoveryCopyStore& copies = *m_f->recoveryCopies;
    QVERIFY(copies.write({path, TextFileWriter::contentHash("saved\n"), QDateTime::currentDateTimeUtc(),
                          QStringLiteral("kept edits \u20ac\n").repeated(500)}));
    QFile copy(copies.copyPathFor(path));
    QVERIFY(copy.resize(copy.size() - 3)); // inside the last euro sign

    auto view = open(QStringLiteral("a.txt"));
    RecoveryNotice* notice = view->recoveryNotice();
    QTRY_VERIFY(!notice->isHidden());
    QVERIFY(!notice->restoreButton()->isEnabled());
    QCOMPARE(
        notice->changedLabel()->text(),
        QStringLiteral("The copy of these edits is incomplete and cannot be restored. It stays at %1 until "
                       "you discard it.")
            .arg(copies.copyPathFor(path)));
    QVERIFY(!notice->changedLabel()->isHidden());
    m_controller->beginEditing();
    QTest::keyClicks(view->editor(), QStringLiteral("x"));
    QVERIFY(m_controller->saveAndWait());
    QVERIFY(QFile::exists(copies.copyPathFor(path)));
    notice->discardButton()->click();
    QVERIFY(!QFile::exists(copies.copyPathFor(path)));
}

void TestEditableTextFilePreview::keepUnsavedEdits_whileRestoring_keepsTheCopyBeingRestored()
{
    write(QStringLiteral("a.txt"), "saved\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    // Kept by an earlier run; this run's own copy would be another.
    const RecoveryCopyStore earlier(m_f->recoveryCopies->folder(), QStringLiteral("earlier-run"));
    const QString kept = QStringLiteral("a line of the kept edits\n").repeated(40000);
    QVERIFY(
        earlier.write({path, TextFileWriter::contentHash("saved\n"), QDateTime::currentDateTimeUtc(), kept}));

    auto view = open(QStringLiteral("a.txt"));
    QTRY_VERIFY(!view->recoveryNotice()->isHidden());
    view->recoveryNotice()->restoreButton()->click();
    auto* text = qobject_cast<CodeTextView*>(view->editor());
    QVERIFY(text);
    QTRY_VERIFY(text->isPasting());
    // The application is ended part way: what the editor holds is not written as this run's edits, and
    // the copy it is being filled from stays.
    QVERIFY(view->document().keepUnsavedEdits());
    QVERIFY(!QFile::exists(m_f->recoveryCopies->copyPathFor(path)));
    QCOMPARE(earlier.read(path)->text, kept);
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), kept, 20000);
    QVERIFY(!QFile::exists(earlier.copyPathFor(path)));
}

void TestEditableTextFilePreview::recoveryNotice_namesTheTimeToTheMinute()
{
    const QDateTime now(QDate(2026, 12, 15), QTime(14, 40));
    QCOMPARE(RecoveryNotice::timeText(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 30)), now),
             QStringLiteral("09:05"));
    const QString earlier = RecoveryNotice::timeText(QDateTime(QDate(2026, 12, 1), QTime(9, 5, 30)), now);
    QVERIFY2(earlier.endsWith(QStringLiteral(" 09:05")) && earlier.contains(QStringLiteral("2026")),
             qPrintable(earlier));
}

// A log another program appends to while it is shown: each tree load or watched change puts only the
// new lines in, with the caret and the scroll where the user left them.
void TestEditableTextFilePreview::growingFile_getsItsNewLinesWithoutARefill()
{
    QByteArray all;
    for (int i = 0; i < 2000; ++i)
        all += "entry " + QByteArray::number(i) + "\n";
    write(QStringLiteral("a.log"), all);
    auto view = open(QStringLiteral("a.log"));
    view->resize(600, 400);
    view->show();
    QTextCursor cursor(view->editor()->document()->findBlockByNumber(300));
    view->editor()->setTextCursor(cursor);
    view->editor()->centerCursor();
    const int scroll = view->editor()->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    auto* feeder = view->findChild<PlainTextFeeder*>();
    QVERIFY(feeder);
    QSignalSpy fills(feeder, &PlainTextFeeder::fillStarted);

    for (int i = 0; i < 30; ++i) {
        const QByteArray line = "appended " + QByteArray::number(i) + " \xC3\xA9\n";
        QFile file(filePath(QStringLiteral("a.log")));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(line), line.size());
        file.close();
        all += line;
        if (i % 2)
            reloadTree(*view);
        QTRY_COMPARE_WITH_TIMEOUT(view->displayedText(), QString::fromUtf8(all), 20000);
    }
    QTRY_VERIFY(!feeder->isFilling());
    QCOMPARE(fills.count(), 0);
    QCOMPARE(view->editor()->textCursor().blockNumber(), 300);
    QCOMPARE(view->editor()->verticalScrollBar()->value(), scroll);
    QVERIFY(!m_controller->isDirty());
    QVERIFY(m_controller->canBeginEditing());
    QCOMPARE(view->codeEditor()->gutterView()->lineCount(), 2031);
}

// Quit, "Save": the write hangs on a disk that does not answer. The wait gives up, the edits go to
// the recovery copy, and the window may go.
void TestEditableTextFilePreview::saveAndWait_onADiskThatDoesNotAnswer_keepsTheEditsInARecoveryCopy()
{
    write(QStringLiteral("a.txt"), "line\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("typed "));
    auto disk = std::make_shared<QSemaphore>();
    view->document().setWriter([disk](const QString& file, const QByteArray& bytes,
                                      const std::optional<TextFileWriter::LoadedFile>& loaded,
                                      TextFileDocument::SaveMode mode) {
        disk->acquire();
        return TextFileWriter::save(file, bytes, loaded, mode);
    });

    QVERIFY(m_controller->saveAndWait());
    const std::optional<RecoveryCopyStore::Copy> copy = m_f->recoveryCopies->read(path);
    QVERIFY(copy);
    QCOMPARE(copy->text, QStringLiteral("typed line\n"));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("line\n"));
    QVERIFY(m_controller->isDirty());

    disk->release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSaving(), 20000);
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("typed line\n"));
}

// Ctrl+S on a file with a second name (written in place) over a disk whose every fsync fails: the old
// bytes cannot be put back either. The message says the file may be damaged, the edits stay in the
// editor, unsaved, and a recovery copy holds them too; a later save that works drops that copy.
void TestEditableTextFilePreview::save_thatMayHaveDamagedTheFile_keepsTheEditsInARecoveryCopy()
{
    write(QStringLiteral("h.txt"), "first line\nsecond line\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("h.txt")));
    QVERIFY(::link(QFile::encodeName(path).constData(),
                   QFile::encodeName(filePath(QStringLiteral("second name.txt"))).constData()) == 0);
    auto view = open(QStringLiteral("h.txt"));
    m_controller->beginEditing();
    type(*view, QStringLiteral("typed "));
    FailingDisk failing;
    failing.step = FailingDisk::Step::sync;
    failing.staysBroken = true;
    auto broken = std::make_shared<bool>(true);
    view->document().setWriter([failing, broken](const QString& file, const QByteArray& bytes,
                                                 const std::optional<TextFileWriter::LoadedFile>& loaded,
                                                 TextFileDocument::SaveMode mode) {
        return *broken ? TextFileWriter::save(file, bytes, loaded, mode, failing.disk())
                       : TextFileWriter::save(file, bytes, loaded, mode);
    });

    QVERIFY(!await(m_controller->save()));
    QVERIFY(m_controller->isDirty());
    QCOMPARE(m_controller->errorMessage(),
             std::optional<QString>(QStringLiteral("Cannot save h.txt: Input/output error. The file may be "
                                                   "damaged; your edits stay here and in a recovery copy")));
    QTRY_VERIFY(m_f->recoveryCopies->read(path).has_value());
    QCOMPARE(m_f->recoveryCopies->read(path)->text, QStringLiteral("typed first line\nsecond line\n"));

    *broken = false;
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("h.txt")), QByteArray("typed first line\nsecond line\n"));
    QTRY_VERIFY(!m_f->recoveryCopies->read(path).has_value());
}

namespace {

// One record a line, as a log of records or an export is laid out.
QByteArray jsonRecords(qsizetype size)
{
    QByteArray json = "[\n";
    for (int i = 0; json.size() < size; ++i)
        json += R"({"id": )" + QByteArray::number(i) + R"(, "name": "record )" + QByteArray::number(i) +
                R"(", "tags": ["a", "b", "c"], "nested": {"x": 1, "y": [2, 3]}},)" + "\n";
    json += R"({"id": -1})"
            "\n]\n";
    return json;
}

// Turns the event loop one pass at a time until `done` holds or `ms` have passed: a fill of many
// turns must be caught part way, which a wait that handles events for a stretch would run past.
bool turnUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

// Edit pressed while a JSON file's laid-out form still goes into the editor a slice per turn: that
// fill ends there. It went on into the text the editor now showed for editing, which then held the
// file's text and a tail of the laid-out form, dirty; a Save wrote it over the file.
void TestEditableTextFilePreview::json_editWhileItsLaidOutFormGoesIn_leavesTheTextAsTheFileHasIt()
{
    const QByteArray raw = jsonRecords(1024 * 1024);
    write(QStringLiteral("r.json"), raw);
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("r.json")));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview view(url, FileKind::code, *m_controller, *m_f->workspaces, *m_resizing);
    view.resize(600, 400);
    view.show();
    auto* feeder = view.findChild<PlainTextFeeder*>();
    QVERIFY(feeder);
    feeder->setSliceLength(4 * 1024);
    TextFileDocument& doc = view.document();
    // The file's text is in; its laid-out form is on its way into the editor.
    QVERIFY(turnUntil([&] {
        return doc.isLoaded() && doc.activity() == TextFileDocument::Activity::idle &&
               view.editor()->document() != doc.text() && feeder->isFilling() &&
               view.editor()->document()->characterCount() > 1;
    }));
    QVERIFY(!view.isLoaded());
    m_controller->beginEditing();
    QVERIFY(turnUntil([&] { return view.isEditing(); }));
    // A long text is handed to the editor a slice per turn.
    QVERIFY(turnUntil([&] { return view.editor()->document() == doc.text(); }));
    // Until the fill of the laid-out form has ended (wherever it went), and the turns after it.
    QVERIFY(turnUntil([&] { return doc.isDirty() || !feeder->isFilling(); }));
    TestSupport::runTurns();
    QVERIFY(!doc.isDirty());
    QCOMPARE(doc.source(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
    QVERIFY(!m_controller->canSave());
    QVERIFY(m_controller->canToggleEditMode());
    QVERIFY(view.isLoaded());
    m_controller->finishEditing();
    QVERIFY(!view.isEditing());
    QCOMPARE(read(QStringLiteral("r.json")), raw);
}

// A view let go of while its text goes into the document off screen (Edit on a JSON file shown laid
// out): the fill stops with the release. It went on after the drain, into a document on its way to a
// pool thread, with a cursor into it that the UI thread destroyed later.
void TestEditableTextFilePreview::offScreenFill_endsWhenTheTextIsReleased()
{
    const QByteArray raw = jsonKeyPerLine(60000);
    write(QStringLiteral("m.json"), raw);
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("m.json")));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    auto view = std::make_unique<EditableTextFilePreview>(url, FileKind::code, *m_controller,
                                                          *m_f->workspaces, *m_resizing);
    TextFileDocument& doc = view->document();
    QTextDocument* text = doc.text();
    QVERIFY(QTest::qWaitFor([&] { return view->isLoaded(); }, 20000));
    m_controller->beginEditing();
    QVERIFY(turnUntil(
        [&] { return doc.activity() == TextFileDocument::Activity::filling && text->characterCount() > 1; }));
    QVERIFY(text->characterCount() - 1 < raw.size());
    bool released = false;
    view->releaseText([&released] { released = true; });
    QVERIFY(turnUntil([&] { return released; }));
    const int left = text->characterCount();
    // The turns on which slices of a fill left going would go in, a slice a turn.
    TestSupport::runTurns(50);
    QCOMPARE(text->characterCount(), left);
    view.reset();
    QThreadPool::globalInstance()->waitForDone(20000);
}

// The file's text kept off screen beside the form shown (a long line broken, JSON laid out) is let go as
// it is when the preview closes. Handed to the editor on the way out, a line of megabytes was laid out
// whole and then again on each slice drained from it: seconds with the window unanswered.
void TestEditableTextFilePreview::closing_letsATextKeptOffScreenGoUnshown_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("readOnly");
    // Edited once and left: the file's text is in the document from then on, off screen.
    QTest::addColumn<bool>("edited");
    QTest::newRow("a line too long to edit") << jsonArrayOnOneLine(300 * 1024) << true << false;
    QTest::newRow("JSON laid out, a key a line") << jsonKeyPerLine(30000) << false << false;
    QTest::newRow("JSON laid out, after Edit and Done") << jsonKeyPerLine(30000) << false << true;
}

void TestEditableTextFilePreview::closing_letsATextKeptOffScreenGoUnshown()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, readOnly);
    QFETCH(bool, edited);
    write(QStringLiteral("f.json"), raw);
    auto view = open(QStringLiteral("f.json"), FileKind::code);
    view->resize(600, 400);
    view->show();
    TextFileDocument& doc = view->document();
    QTextDocument* text = doc.text();
    QVERIFY(turnUntil([&] { return doc.activity() == TextFileDocument::Activity::idle; }));
    if (edited) {
        m_controller->beginEditing();
        QVERIFY(turnUntil([&] { return view->isEditing() && view->editor()->document() == text; }));
        m_controller->finishEditing();
        QVERIFY(turnUntil([&] { return view->editor()->document() != text && view->isLoaded(); }));
    }
    QVERIFY(turnUntil([&] { return !view->findChild<PlainTextFeeder*>()->isFilling(); }));
    const int held = edited ? int(raw.size()) : 0;
    QCOMPARE(doc.holdsTextAside(), !edited);
    QCOMPARE(text->characterCount() - 1, held);
    QVERIFY(view->editor()->document() != text);
    if (readOnly) {
        m_controller->beginEditing();
        QCOMPARE(view->errorMessage(), std::optional(TextFileDocument::lineTooLongMessage));
    }

    bool released = false;
    view->releaseText([&released] { released = true; });
    QVERIFY(!released);
    QVERIFY(turnUntil([&] {
        if (view->editor()->document() == text)
            return true;
        return released;
    }));
    QVERIFY(view->editor()->document() != text);
    QCOMPARE(text->characterCount() - 1, held);
    // Let go, not kept: it goes once the view has gone.
    const QPointer<QTextDocument> kept(text);
    view.reset();
    QThreadPool::globalInstance()->waitForDone(20000);
    QVERIFY(kept.isNull());
}

// A JSON file edited once holds its text in the document, off screen, after Done. Rewritten by another
// program, the new text is kept as read, and the old one goes a run of lines a turn first: emptied in one
// piece, a million lines held the window for most of a second.
void TestEditableTextFilePreview::rewriteAfterEditAndDone_letsTheOldTextGoARunOfLinesATurn()
{
    const QByteArray raw = jsonKeyPerLine(60000);
    write(QStringLiteral("long.json"), raw);
    auto view = open(QStringLiteral("long.json"), FileKind::code);
    TextFileDocument& doc = view->document();
    QTextDocument* text = doc.text();
    m_controller->beginEditing();
    QVERIFY(turnUntil([&] { return view->isEditing() && !view->codeEditor()->isHandingOver(); }));
    m_controller->finishEditing();
    QVERIFY(turnUntil(
        [&] { return view->editor()->document() != text && !view->codeEditor()->isHandingOver(); }));
    QCOMPARE(text->blockCount(), int(raw.count('\n')) + 1);

    const QByteArray rewritten = jsonKeyPerLine(100);
    write(QStringLiteral("long.json"), rewritten);
    int lines = text->blockCount();
    int mostRemoved = 0;
    QVERIFY(turnUntil([&] {
        const int now = text->blockCount();
        mostRemoved = std::max(mostRemoved, lines - now);
        lines = now;
        return doc.holdsTextAside() && doc.source() == QString::fromUtf8(rewritten);
    }));
    QCOMPARE(text->characterCount(), 1);
    QVERIFY2(mostRemoved <= EditableTextFilePreview::offScreenSliceLines,
             qPrintable(QString::number(mostRemoved)));
    QTRY_VERIFY(view->displayedText().startsWith(QStringLiteral("{\n  \"key_0\" : 0,")) &&
                view->displayedText().count(QLatin1Char('\n')) < 200);
    QVERIFY(!m_controller->isDirty());
}

// The second half of a revert: the file's text, read, goes into the editor a slice per turn. The edits
// are thrown away from the moment Revert is pressed: a save then wrote the part of the text in so far
// (starting with the thrown-away edits), and the signal path kept them as a copy.
void TestEditableTextFilePreview::revert_whileTheFilesTextGoesIn_neverSavesOrKeepsTheThrownAwayText()
{
    QByteArray raw;
    for (int i = 0; raw.size() < 400 * 1024; ++i)
        raw += "line " + QByteArray::number(i) + " of the file as it is on disk\n";
    write(QStringLiteral("a.txt"), raw);
    auto view = open(QStringLiteral("a.txt"));
    view->resize(600, 400);
    view->show();
    m_controller->beginEditing();
    type(*view, QStringLiteral("RRR"));
    QVERIFY(m_controller->isDirty());
    auto* feeder = view->findChild<PlainTextFeeder*>();
    QVERIFY(feeder);
    feeder->setSliceLength(4 * 1024);
    PreviewCommands commands(*m_controller);
    m_controller->revert();
    TextFileDocument& doc = view->document();
    QVERIFY(turnUntil([&] { return feeder->isFilling() && doc.text()->characterCount() > 1; }));
    QVERIFY(doc.text()->characterCount() - 1 < raw.size());

    // Nothing of it is the user's to keep: the guard does not ask, the signal path copies nothing,
    // and Save is refused with the reason shown.
    QVERIFY(!m_controller->isDirty());
    QVERIFY(!m_controller->canSave());
    QVERIFY(!commands.save()->isEnabled());
    QCOMPARE(m_controller->busyReason(), std::optional<QString>(QStringLiteral("Reverting…")));
    QVERIFY(m_controller->document()->keepUnsavedEdits());
    QVERIFY(!m_f->recoveryCopies->read(filePath(QStringLiteral("a.txt"))));
    commands.save()->trigger();
    QFuture<bool> saved = m_controller->save();

    QTRY_VERIFY_WITH_TIMEOUT(doc.activity() == TextFileDocument::Activity::idle && !doc.isSaving(), 20000);
    QVERIFY(saved.isFinished());
    QCOMPARE(read(QStringLiteral("a.txt")), raw);
    QCOMPARE(view->source(), QString::fromUtf8(raw));
    QVERIFY(!m_controller->isDirty());
}

// Another program writes the file just as Done is pressed on a long JSON file: the laid-out form, on
// its way back to the screen a slice per turn, was shown in one piece for the new text to go in off
// screen, laying out each of its lines in one turn.
void TestEditableTextFilePreview::changeOnDiskDuringDone_showsTheLaidOutFormOnlyOnceItIsReady()
{
    // Many lines: the laid-out form takes many turns to hand over.
    const auto keys = [](const QByteArray& first) {
        QByteArray raw = "{\n  \"" + first + "\": 0,\n";
        for (int i = 0; i < 200000; ++i)
            raw += "  \"key_" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ",\n";
        return raw + "  \"last\": 0\n}\n";
    };
    write(QStringLiteral("long.json"), keys("before"));
    auto view = open(QStringLiteral("long.json"), FileKind::code);
    view->resize(600, 400);
    view->show();
    // The second line of the form shown, which a whole copy of the text would take long to show.
    const auto secondLine = [&] { return view->editor()->document()->findBlockByNumber(1).text(); };
    QTRY_COMPARE_WITH_TIMEOUT(secondLine(), QStringLiteral("  \"before\" : 0,"), 20000);
    QTextDocument* laidOut = view->editor()->document();
    m_controller->beginEditing();
    QTRY_VERIFY_WITH_TIMEOUT(view->isEditing() && view->editor()->document() != laidOut &&
                                 !view->codeEditor()->isHandingOver(),
                             20000);
    auto* handOver = view->codeEditor()->findChild<CodeDocumentHandOver*>();
    QVERIFY(handOver);
    bool ready = false;
    connect(handOver, &CodeDocumentHandOver::ready, this, [&ready] { ready = true; });

    // The new text is read as Done is pressed, and comes in while the hand-over is under way.
    write(QStringLiteral("long.json"), keys("after"));
    auto gate = std::make_shared<WorkerGate>();
    const TextFileIO::EditableLoad load = TextFileIO::readEditable(filePath(QStringLiteral("long.json")));
    view->document().setReader([gate, load](const QString&) {
        gate->wait();
        return load;
    });
    m_controller->finishEditing();
    QVERIFY(view->codeEditor()->isHandingOver());
    view->document().refresh();
    QVERIFY(turnUntil([&] { return gate->hasArrived(); }));
    QVERIFY2(view->codeEditor()->isHandingOver(), "the hand-over ended before the file was read");
    gate->open();
    QVERIFY(turnUntil([&] { return view->editor()->document() == laidOut; }));
    QVERIFY2(ready, "the laid-out form was shown in one piece");
    QTRY_COMPARE_WITH_TIMEOUT(secondLine(), QStringLiteral("  \"after\" : 0,"), 20000);
    QVERIFY(view->source().startsWith(QStringLiteral("{\n  \"after\": 0,")));
    QVERIFY(!view->document().isDirty());
}

QTEST_MAIN(TestEditableTextFilePreview)
#include "tst_editabletextfilepreview.moc"

// Each change of the text view's width lays out every line the editor holds again: a long file going
// in slice by slice must not widen the line-number gutter at 10,000 and again at 100,000 lines.
// Revert in a Markdown file (rendered outside edit mode), then Done or Edit at once: nothing may take
// the thrown-away text for the file's, and a later edit saves the file's text with that edit only.
void TestEditableTextFilePreview::revert_thenLeaveOrReenterEditMode_neverTakesTheThrownAwayText()
{
    write(QStringLiteral("a.md"), "# Title\n");
    auto view = open(QStringLiteral("a.md"), FileKind::markdown);
    view->show();
    m_controller->beginEditing();
    QTest::keyClicks(view->editor(), QStringLiteral("ZZZ"));
    QVERIFY(m_controller->isDirty());
    auto gate = std::make_shared<WorkerGate>();
    view->document().setReader([gate](const QString& path) {
        gate->wait();
        return TextFileIO::readEditable(path);
    });
    m_controller->revert();
    QVERIFY(gate->arrived());
    // The edits stay shown, read-only, until the file's text is in, but they are thrown away already:
    // nothing of them is the user's to save or keep. Leaving edit mode and saving are refused
    // meanwhile, with the reason shown.
    QVERIFY(!m_controller->isDirty());
    QVERIFY(view->source().startsWith(QStringLiteral("ZZZ")));
    QVERIFY(view->editor()->isReadOnly());
    QCOMPARE(m_controller->busyReason(), std::optional<QString>(QStringLiteral("Reverting…")));
    QVERIFY(!m_controller->canToggleEditMode());
    QVERIFY(!m_controller->canSave());
    m_controller->finishEditing();
    QVERIFY(view->isEditing());
    QVERIFY(!await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.md")), QByteArray("# Title\n"));

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!view->document().isReverting(), 20000);
    QVERIFY(!m_controller->isDirty());
    QCOMPARE(view->source(), QStringLiteral("# Title\n"));
    QVERIFY(!m_controller->busyReason());
    QVERIFY(m_controller->canToggleEditMode());
    m_controller->finishEditing();
    QVERIFY(!view->isEditing());
    m_controller->beginEditing();
    QVERIFY(view->isEditing());
    QTest::keyClick(view->editor(), Qt::Key_Q);
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.md")), QByteArray("q# Title\n"));
}

// Revert, then a key at once: the key is refused (read-only while the file's text comes in), the
// revert is not lost, and nothing of the thrown-away text is ever written.
void TestEditableTextFilePreview::revert_thenTyping_isRefusedUntilTheFileIsIn()
{
    write(QStringLiteral("a.txt"), "base\n");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    QTest::keyClicks(view->editor(), QStringLiteral("R"));
    QCOMPARE(view->source(), QStringLiteral("Rbase\n"));
    auto gate = std::make_shared<WorkerGate>();
    view->document().setReader([gate](const QString& path) {
        gate->wait();
        return TextFileIO::readEditable(path);
    });
    m_controller->revert();
    QVERIFY(gate->arrived());
    QTest::keyClicks(view->editor(), QStringLiteral("W"));
    QCOMPARE(view->source(), QStringLiteral("Rbase\n"));
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(view->source(), QStringLiteral("base\n"), 20000);
    QVERIFY(!m_controller->isDirty());
    QVERIFY(!view->errorMessage());
    QVERIFY(!view->editor()->isReadOnly());
    QVERIFY(await(m_controller->save()));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("base\n"));
}

// A save asked for while a long paste goes in a slice per turn waits for the last slice, shows that it
// is saving meanwhile, and writes the whole paste.
void TestEditableTextFilePreview::saveDuringALongPaste_waitsAndTakesAllOfIt()
{
    write(QStringLiteral("a.txt"), "base\n");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    auto* textView = qobject_cast<CodeTextView*>(view->editor());
    QVERIFY(textView);
    QString pasted;
    for (int i = 0; pasted.size() < 400 * 1024; ++i)
        pasted += QStringLiteral("pasted line %1\n").arg(i);
    QGuiApplication::clipboard()->setText(pasted);
    textView->slicedPaste()->setSliceLength(4 * 1024);
    textView->paste();
    QVERIFY(textView->isPasting());
    QFuture<bool> saving = m_controller->save();
    QVERIFY(m_controller->isSaving());
    QCOMPARE(m_controller->busyReason(), std::optional<QString>(QStringLiteral("Saving after the paste…")));
    QVERIFY(await(saving));
    QVERIFY(!textView->isPasting());
    QCOMPARE(read(QStringLiteral("a.txt")), (pasted + QStringLiteral("base\n")).toUtf8());
    QVERIFY(!m_controller->isDirty());
}

// Ctrl+V then Ctrl+S with the text on another program's clipboard: the text is fetched off the window's
// thread, and the save waits for it as for the slices of a long paste, then takes all of it.
void TestEditableTextFilePreview::saveWhileAnotherProgramsTextIsFetched_waitsAndTakesThePaste_data()
{
    QTest::addColumn<QString>("pasted");
    QString pasted;
    for (int i = 0; pasted.size() < 400 * 1024; ++i)
        pasted += QStringLiteral("pasted line %1\n").arg(i);
    QTest::newRow("a long text") << pasted;
    QTest::newRow("a short text") << QStringLiteral("short\n");
}

void TestEditableTextFilePreview::saveWhileAnotherProgramsTextIsFetched_waitsAndTakesThePaste()
{
    QFETCH(QString, pasted);
    write(QStringLiteral("a.txt"), "base\n");
    auto view = open(QStringLiteral("a.txt"));
    m_controller->beginEditing();
    auto* textView = qobject_cast<CodeTextView*>(view->editor());
    QVERIFY(textView);
    auto gate = std::make_shared<WorkerGate>();
    textView->slicedPaste()->setFetch([gate, pasted](const std::atomic_bool&) {
        gate->wait();
        return X11Clipboard::Read{X11Clipboard::Outcome::text, pasted};
    });
    textView->pasteFromOtherProgram();
    QVERIFY(gate->arrived());
    QVERIFY(textView->isPasting());
    QVERIFY(textView->isReadOnly());
    QFuture<bool> saving = m_controller->save();
    QVERIFY(m_controller->isSaving());
    QCOMPARE(m_controller->busyReason(), std::optional<QString>(QStringLiteral("Saving after the paste…")));
    // The turns in which a save that did not wait would start its write: the paste is still the step
    // under way, and nothing is written.
    TestSupport::runTurns();
    QCOMPARE(view->document().activity(), TextFileDocument::Activity::pasting);
    QVERIFY(m_controller->isSaving());
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("base\n"));
    gate->open();
    QVERIFY(await(saving));
    QVERIFY(!textView->isPasting());
    QCOMPARE(read(QStringLiteral("a.txt")), (pasted + QStringLiteral("base\n")).toUtf8());
    QVERIFY(!m_controller->isDirty());
    QVERIFY(!textView->isReadOnly());
}

// A signal during a long paste: the copy holds the text as it will be once the paste is in, line breaks
// as the editor makes them, without putting the rest in at once.
void TestEditableTextFilePreview::keepUnsavedEdits_duringALongPaste_copiesAllOfItAndLetsItGoOn()
{
    write(QStringLiteral("a.txt"), "first\nbase\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    auto view = open(QStringLiteral("a.txt"));
    CodeTextView* textView = editAfterFirstLine(*view, *m_controller);
    QVERIFY(textView);
    QString pasted;
    for (int i = 0; pasted.size() < 8 * 1024 * 1024; ++i)
        pasted += QStringLiteral("pasted line %1").arg(i) + (i % 3 == 0   ? QStringLiteral("\r\n")
                                                             : i % 3 == 1 ? QStringLiteral("\r")
                                                                          : QStringLiteral("\n"));
    textView->slicedPaste()->setSliceLength(4 * 1024);
    textView->pasteText(pasted);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(textView->document()->characterCount() > 20);
    QVERIFY(textView->isPasting());

    QVERIFY(view->document().keepUnsavedEdits());
    QVERIFY(textView->isPasting());
    const std::optional<RecoveryCopyStore::Copy> copy = m_f->recoveryCopies->read(path);
    QVERIFY(copy);
    QTRY_VERIFY_WITH_TIMEOUT(!textView->isPasting(), 30000);
    QCOMPARE(copy->text, view->source());
    QVERIFY(copy->text.startsWith(QStringLiteral("first\npasted line 0\npasted line 1\npasted line 2\n")));
    QVERIFY(copy->text.endsWith(QStringLiteral("base\n")));
}

void TestEditableTextFilePreview::keepUnsavedEditsSoon_writesOffTheWindowsThreadAndTakesNoKeyMeanwhile_data()
{
    QTest::addColumn<bool>("pasting");
    QTest::newRow("typed edits") << false;
    QTest::newRow("during a long paste") << true;
}

// A signal's copy is taken and written without holding the window; until it is written no key goes in,
// so the copy holds all the user typed, and during a paste it holds the text as it will be once in.
void TestEditableTextFilePreview::keepUnsavedEditsSoon_writesOffTheWindowsThreadAndTakesNoKeyMeanwhile()
{
    QFETCH(bool, pasting);
    write(QStringLiteral("a.txt"), "first\nbase\n");
    const QString path = StandardPath::standardized(filePath(QStringLiteral("a.txt")));
    auto view = open(QStringLiteral("a.txt"));
    CodeTextView* textView = editAfterFirstLine(*view, *m_controller);
    QVERIFY(textView);
    if (pasting) {
        QString pasted;
        for (int i = 0; pasted.size() < 4 * 1024 * 1024; ++i)
            pasted += QStringLiteral("pasted line %1").arg(i) +
                      (i % 2 ? QStringLiteral("\r\n") : QStringLiteral("\r"));
        textView->slicedPaste()->setSliceLength(4 * 1024);
        textView->pasteText(pasted);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(textView->isPasting());
    } else {
        textView->insertPlainText(QStringLiteral("typed "));
    }
    TextFileDocument& document = view->document();

    bool answered = false;
    bool kept = false;
    document.keepUnsavedEditsSoon([&](bool keptNow) {
        answered = true;
        kept = keptNow;
    });
    QVERIFY(!answered);
    QVERIFY(!m_f->recoveryCopies->read(path));
    QVERIFY(!document.allows(TextFileDocument::Action::type));
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QVERIFY(kept);
    const std::optional<RecoveryCopyStore::Copy> copy = m_f->recoveryCopies->read(path);
    QVERIFY(copy);
    QTRY_VERIFY_WITH_TIMEOUT(!textView->isPasting(), 30000);
    QCOMPARE(copy->text, view->source());
    QVERIFY(copy->text.startsWith(pasting ? QStringLiteral("first\npasted line 0\npasted line 1\n")
                                          : QStringLiteral("first\ntyped base\n")));
    QVERIFY(document.allows(TextFileDocument::Action::type));
}

void TestEditableTextFilePreview::longFile_textViewKeepsItsWidthWhileItFills()
{
    write(QStringLiteral("long.log"), QByteArray("entry\n").repeated(119999) + "last");
    const QUrl url = QUrl::fromLocalFile(filePath(QStringLiteral("long.log")));
    m_controller->prepare(StandardPath::ofUrl(url), true);
    EditableTextFilePreview view(url, FileKind::text, *m_controller, *m_f->workspaces, *m_resizing);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* editor = view.findChild<CodeTextEditor*>();
    QVERIFY(editor);
    QList<int> blocksAtWidthChange;
    WidthWatch watch(editor->textView(),
                     [&] { blocksAtWidthChange << view.editor()->document()->blockCount(); });
    QTRY_VERIFY_WITH_TIMEOUT(view.isLoaded(), 60000);
    QCOMPARE(view.editor()->document()->blockCount(), 120000);
    for (const int blocks : std::as_const(blocksAtWidthChange))
        QVERIFY2(blocks < 1000, qPrintable(QString::number(blocks)));
    QCOMPARE(editor->gutterView()->width(), CodeLineNumberGutterView::widthFor(120000));
    QCOMPARE(editor->textView()->x(), editor->gutterView()->width());
}
