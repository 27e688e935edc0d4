#include "../../app/AppStoresFixture.h"
#include "app/UnsavedEditsGuard.h"
#include "components/SlicedPaste.h"
#include "components/ViewFlag.h"
#include "files/TextFileIO.h"
#include "files/TextFileWriter.h"
#include "platform/BackgroundTask.h"
#include "platform/StandardPath.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/RecoveryNotice.h"
#include "preview/editor/TextFileDocument.h"
#include "support/EventTurns.h"
#include "support/TestSupport.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Activity = TextFileDocument::Activity;

// Every user action and every change on disk that can come while the document is busy.
enum class Action
{
    type,
    paste,
    done,
    save,
    revert,
    selectOther,
    closeWindow,
    sigterm,
    changedOnDisk,
    deletedOnDisk,
    fifoOnDisk
};

const QByteArray base = "base\n";
const QByteArray theirs = "theirs, on disk\n";

// Holds a document's first fill in `release` until the test lets it go; any later one (a reload once it
// is in) goes in at once.
TextFileDocument::Filler heldFiller(TextFileDocument* doc, std::function<void()>& release)
{
    return [doc, &release](const QString& text, qsizetype, qsizetype, std::function<void()> done) {
        const auto fill = [doc, text, done] {
            doc->text()->setPlainText(text);
            done();
        };
        if (release)
            fill();
        else
            release = fill;
    };
}

} // namespace
Q_DECLARE_METATYPE(Activity)
Q_DECLARE_METATYPE(Action)

// Every action in every step of the shown file: the step is held on its worker (or, for a text going
// in a slice per turn, simply under way) until the action is in; then everything settles and the file's
// bytes, the editor's text and the dirty flag must show that nothing the user typed was lost, nothing
// was written that the user did not see as theirs, and the dirty flag tells the truth.
class TestEditStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void actionInEveryState_data();
    void actionInEveryState();

private:
    QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    void select(const QString& name)
    {
        m_f->navigation->setSelection(WorkspaceNode{m_w.id, QUrl::fromLocalFile(path(name))});
    }
    EditableTextFilePreview* editable() const
    {
        return m_pane->preview() ? qobject_cast<EditableTextFilePreview*>(m_pane->preview()->content())
                                 : nullptr;
    }
    QByteArray bytes() const { return TestSupport::readFile(path(QStringLiteral("a.txt"))); }
    // Puts a writer at the far end of a FIFO now and then, so that anything still reading it ends.
    void drainFifo() const
    {
        const int fd =
            ::open(QFile::encodeName(path(QStringLiteral("a.txt"))).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    bool answerAlert(const QString& text)
    {
        QMessageBox* box = m_pane->unsavedSelectionAlert();
        if (!box || !box->isVisible())
            return false;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                b->click();
                return true;
            }
        }
        return false;
    }

    // Nothing the step or the action set off is left to come: the file's document at rest with no save
    // waiting and no look at the file it was told of still to come (its delay is a timer of its own),
    // no tree load to come, no job on a worker, and a view the pane let go of gone (it lets go of its
    // text a slice per turn first). A FIFO at the path gets a writer now and then, so that a read of it
    // ends.
    bool atRest(const QPointer<EditableTextFilePreview>& view, bool fifo) const
    {
        if (fifo)
            drainFifo();
        if (view && (editable() != view || view->document().activity() != Activity::idle ||
                     view->document().isSaving()))
            return false;
        if (view) {
            for (const QTimer* timer : view->document().findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
                if (timer->isActive())
                    return false;
            }
        }
        if (m_f->workspaces->hasPendingRefresh(m_w.id) || m_f->workspaces->isLoadingTree(m_w.id))
            return false;
        return BackgroundTask::diskPool()->activeThreadCount() == 0 &&
               QThreadPool::globalInstance()->activeThreadCount() == 0;
    }
    // At rest before and after some turns of the event loop: a result handed back in them may set off
    // more.
    bool settle(const QPointer<EditableTextFilePreview>& view, bool fifo) const
    {
        for (;;) {
            if (!QTest::qWaitFor([&] { return atRest(view, fifo); }, 20000))
                return false;
            TestSupport::runTurns();
            if (atRest(view, fifo))
                return true;
        }
    }

    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_resizing;
    std::unique_ptr<FilePreview> m_pane;
    Workspace m_w;
    QString m_root;
};

void TestEditStates::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_root = m_f->makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("a.txt")), base));
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("b.txt")), "other file\n"));
    m_w = m_f->addWorkspace(m_root);
    m_pane = std::make_unique<FilePreview>(m_f->stores(), *m_resizing);
    m_pane->resize(700, 500);
    m_pane->show();
}

void TestEditStates::cleanup()
{
    m_pane.reset();
    QThreadPool::globalInstance()->waitForDone(20000);
    m_resizing.reset();
    m_f.reset();
}

void TestEditStates::actionInEveryState_data()
{
    QTest::addColumn<Activity>("state");
    QTest::addColumn<Action>("action");
    // The document's own list of what it can be doing: a step added there is a row here.
    const QMetaEnum states = QMetaEnum::fromType<Activity>();
    const QList<std::pair<Action, const char*>> actions{
        {Action::type, "type"},
        {Action::paste, "paste"},
        {Action::done, "Done"},
        {Action::save, "Save"},
        {Action::revert, "Revert"},
        {Action::selectOther, "select another file"},
        {Action::closeWindow, "close the window"},
        {Action::sigterm, "SIGTERM"},
        {Action::changedOnDisk, "changed on disk"},
        {Action::deletedOnDisk, "deleted on disk"},
        {Action::fifoOnDisk, "replaced by a FIFO"},
    };
    for (int i = 0; i < states.keyCount(); ++i) {
        const auto state = Activity(states.value(i));
        for (const auto& [action, actionName] : actions)
            QTest::addRow("%s, %s", states.key(i), actionName) << state << action;
    }
}

void TestEditStates::actionInEveryState()
{
    QFETCH(Activity, state);
    QFETCH(Action, action);
    const QString file = path(QStringLiteral("a.txt"));
    PreviewEditController& controller = m_pane->editController();
    auto gate = std::make_shared<WorkerGate>();
    const auto gatedReader = [gate](const QString& p) {
        gate->wait();
        return TextFileIO::readEditable(p);
    };
    std::function<void()> releaseFill;

    // Into the state.
    select(QStringLiteral("a.txt"));
    QPointer<EditableTextFilePreview> view = editable();
    QVERIFY(view);
    TextFileDocument* doc = &view->document();
    // A save that finds the file changed on disk asks; here the user keeps their text and cancels.
    view->setConflictPrompt([](TextFileDocument::SaveResult) { return false; });
    if (state == Activity::loading) {
        doc->setReader(gatedReader);
        QVERIFY(gate->arrived());
    } else if (state == Activity::restoring) {
        // Edits kept by an earlier run, offered once the file is in and restored a slice per turn.
        QString kept;
        for (int i = 0; kept.size() < 300 * 1024; ++i)
            kept += QStringLiteral("kept %1\n").arg(i);
        QVERIFY(
            m_f->recoveryCopies->write({StandardPath::standardized(file), TextFileWriter::contentHash(base),
                                        QDateTime::currentDateTimeUtc(), kept}));
        select(QStringLiteral("b.txt"));
        select(QStringLiteral("a.txt"));
        view = editable();
        QVERIFY(view);
        doc = &view->document();
        view->setConflictPrompt([](TextFileDocument::SaveResult) { return false; });
        QTRY_VERIFY_WITH_TIMEOUT(view->isLoaded() && !view->recoveryNotice()->isHidden(), 20000);
    } else if (state == Activity::filling) {
        // The first fill is held; any later one (a reload once it is in) goes in at once.
        doc->setFiller(heldFiller(doc, releaseFill));
        QTRY_VERIFY(releaseFill);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(view->isLoaded(), 20000);
        controller.beginEditing();
        QVERIFY(view->isEditing());
    }
    // What the user has typed when the action comes, and the file's text it started from.
    QString mine = QString::fromUtf8(base);
    QByteArray startFile = base;
    // The texts the user had whenever a save was asked for: the only texts a save may write.
    QList<QByteArray> askedToWrite;
    const auto typeInFront = [&](const QString& text) {
        view->editor()->setFocus();
        view->editor()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(view->editor(), text);
    };
    switch (state) {
    case Activity::rereading:
        doc->setReader(gatedReader);
        QVERIFY(TestSupport::writeFile(file, "changed while clean\n"));
        startFile = "changed while clean\n";
        mine = QString::fromUtf8(startFile);
        doc->refresh();
        QVERIFY(gate->arrived());
        break;
    case Activity::reverting:
        typeInFront(QStringLiteral("thrown away "));
        doc->setReader(gatedReader);
        QVERIFY(doc->revert());
        QVERIFY(gate->arrived());
        break;
    case Activity::saving:
        typeInFront(QStringLiteral("mine "));
        mine = view->source();
        askedToWrite << mine.toUtf8();
        doc->setWriter([gate](const QString& p, const QByteArray& b,
                              const std::optional<TextFileWriter::LoadedFile>& loaded,
                              TextFileDocument::SaveMode mode) {
            gate->wait();
            return TextFileWriter::save(p, b, loaded, mode);
        });
        controller.save();
        QVERIFY(gate->arrived());
        break;
    case Activity::pasting: {
        QString pasted;
        for (int i = 0; pasted.size() < 300 * 1024; ++i)
            pasted += QStringLiteral("pasted %1\n").arg(i);
        auto* textView = qobject_cast<CodeTextView*>(view->editor());
        textView->slicedPaste()->setSliceLength(4 * 1024);
        QGuiApplication::clipboard()->setText(pasted);
        view->editor()->moveCursor(QTextCursor::Start);
        textView->paste();
        QVERIFY(textView->isPasting());
        mine = pasted + QString::fromUtf8(base);
        // A save asked for during the paste takes all of it.
        askedToWrite << mine.toUtf8();
        break;
    }
    case Activity::restoring: {
        qobject_cast<CodeTextView*>(view->editor())->slicedPaste()->setSliceLength(4 * 1024);
        view->restoreRecoveryCopy();
        // Turn by turn, so the restore is caught part way.
        QDeadlineTimer deadline(20000);
        while (doc->activity() != Activity::restoring && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QVERIFY(doc->activity() == Activity::restoring);
        mine = m_f->recoveryCopies->read(StandardPath::standardized(file))->text;
        // A save asked for during the restore takes all of it.
        askedToWrite << mine.toUtf8();
        break;
    }
    case Activity::revertFilling:
        // The revert's read is done; its text is held on its way into the editor.
        typeInFront(QStringLiteral("thrown away "));
        doc->setFiller(heldFiller(doc, releaseFill));
        QVERIFY(doc->revert());
        QTRY_VERIFY_WITH_TIMEOUT(releaseFill, 20000);
        break;
    case Activity::idle:
        typeInFront(QStringLiteral("mine "));
        mine = view->source();
        break;
    case Activity::loading:
    case Activity::filling:
        break;
    }
    QCOMPARE(doc->activity(), state);

    // The action, while the step is under way.
    bool typed = false;
    bool askedToSave = false;
    bool closeAllowed = false;
    bool kept = false;
    bool discarded = state == Activity::reverting || state == Activity::revertFilling;
    bool alertShown = false;
    switch (action) {
    case Action::type: {
        const QString before = view->source();
        typeInFront(QStringLiteral("W"));
        typed = view->source() != before;
        // Only where a key is taken may it be: never into a text that is on its way in or out.
        QCOMPARE(typed, bool(doc->allows(TextFileDocument::Action::type)));
        if (typed)
            mine = view->source();
        break;
    }
    case Action::paste: {
        // A long one, which goes in a slice per turn, as a step of the document's.
        const QString before = view->source();
        QString pasted;
        for (int i = 0; pasted.size() < 300 * 1024; ++i)
            pasted += QStringLiteral("also pasted %1\n").arg(i);
        auto* textView = qobject_cast<CodeTextView*>(view->editor());
        textView->slicedPaste()->setSliceLength(4 * 1024);
        QGuiApplication::clipboard()->setText(pasted);
        view->editor()->moveCursor(QTextCursor::Start);
        const bool mayType = bool(doc->allows(TextFileDocument::Action::type));
        QSignalSpy starting(textView, &CodeTextView::longPasteStarting);
        textView->paste();
        // Only where a key is taken may a paste be.
        QCOMPARE(!starting.isEmpty(), mayType);
        if (mayType)
            mine = pasted + before;
        break;
    }
    case Action::done:
        controller.finishEditing();
        break;
    case Action::save:
        askedToSave = true;
        askedToWrite << view->source().toUtf8();
        controller.save();
        break;
    case Action::revert:
        if (doc->revert())
            discarded = true;
        break;
    case Action::selectOther:
        askedToWrite << view->source().toUtf8();
        select(QStringLiteral("b.txt"));
        alertShown = m_pane->showsUnsavedSelectionAlert();
        if (answerAlert(QStringLiteral("Save")))
            askedToSave = true;
        // Edits thrown away are nobody's to ask about.
        if (discarded)
            QVERIFY(!alertShown);
        break;
    case Action::closeWindow:
        askedToSave = controller.isDirty();
        askedToWrite << view->source().toUtf8();
        if (state == Activity::saving) {
            // The window waits for the write under way; it is let go once the close is asked for.
            std::thread([gate] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                gate->open();
            }).detach();
        }
        closeAllowed = UnsavedEditsGuard::mayClose(&controller, [] { return QMessageBox::Save; });
        break;
    case Action::sigterm: {
        // What the application's signal path does before it closes the window (MainWindow); the
        // application then ends, so the copy is looked at once it is written.
        const auto answer = std::make_shared<std::optional<bool>>();
        controller.keepUnsavedEditsSoon([answer](bool keptNow) { *answer = keptNow; });
        QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), 20000);
        kept = **answer;
        QVERIFY(kept);
        const std::optional<RecoveryCopyStore::Copy> copy =
            m_f->recoveryCopies->read(StandardPath::standardized(file));
        if (discarded) {
            QVERIFY(!copy || !copy->text.startsWith(QStringLiteral("thrown away")));
        } else if (mine.toUtf8() != startFile) {
            QVERIFY(copy);
            QCOMPARE(copy->text, mine);
        }
        break;
    }
    case Action::changedOnDisk:
        QVERIFY(TestSupport::writeFile(file, theirs));
        if (view)
            doc->refresh();
        break;
    case Action::deletedOnDisk:
        QVERIFY(QFile::remove(file));
        if (view)
            doc->refresh();
        break;
    case Action::fifoOnDisk:
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        if (view)
            doc->refresh();
        break;
    }

    // Everything settles.
    gate->open();
    if (releaseFill)
        releaseFill();
    QVERIFY(settle(view, action == Action::fifoOnDisk));

    const QFileInfo info(file);
    const QByteArray onDisk = info.isFile() ? bytes() : QByteArray();
    const bool diskChangedByOthers =
        action == Action::changedOnDisk || action == Action::deletedOnDisk || action == Action::fifoOnDisk;

    if (!view) {
        // The pane moved on to the other file: only a clean file or a finished save lets it.
        QCOMPARE(editable() ? editable()->document().path() : QString(), path(QStringLiteral("b.txt")));
        if (!diskChangedByOthers)
            QVERIFY(onDisk == base || onDisk == startFile || askedToWrite.contains(onDisk));
        return;
    }

    const QString shown = view->source();
    // The editor shows the document's own text, and the dirty flag says whether it is the file's.
    QCOMPARE(view->editor()->document(), doc->text());
    QCOMPARE(controller.isDirty(), !doc->isSavedText(shown));
    // The document knows what the file holds: what it wrote or read last is its saved text, and no
    // change on disk is reported where only the document wrote.
    if (!diskChangedByOthers && state != Activity::rereading) {
        QCOMPARE(doc->diskChange(), TextFileDocument::DiskChange::none);
        QVERIFY(doc->isSavedText(QString::fromUtf8(onDisk)));
    }

    // Never saved unseen: whatever is on disk is the file as it was, another program's, or the text
    // the user had when a save was asked for; never the text a revert threw away.
    if (!diskChangedByOthers) {
        QVERIFY2(onDisk == base || onDisk == "changed while clean\n" || askedToWrite.contains(onDisk),
                 onDisk.constData());
        if (discarded)
            QVERIFY(!onDisk.startsWith("thrown away"));
    }
    if (discarded) {
        // A revert that went through leaves the file's text, clean.
        QVERIFY(!shown.startsWith(QStringLiteral("thrown away")));
        if (doc->activity() == Activity::idle && !diskChangedByOthers)
            QVERIFY(!controller.isDirty());
        return;
    }
    // Never lost: the user's text is in the file, or still in the editor (unsaved), or in the recovery
    // copy the signal path wrote.
    const bool inFile = onDisk == mine.toUtf8();
    const bool inEditor = shown == mine;
    if (mine.toUtf8() != startFile) {
        QVERIFY2(inFile || inEditor,
                 qPrintable(QStringLiteral("file %1, editor %2")
                                .arg(QString::fromUtf8(onDisk.left(40)), shown.left(40))));
        if (!inFile)
            QVERIFY(controller.isDirty());
    }
    if (action == Action::closeWindow && closeAllowed && askedToSave)
        QVERIFY(!controller.isDirty());
    if (askedToSave && state != Activity::reverting && !diskChangedByOthers &&
        action != Action::selectOther &&
        (state == Activity::saving || state == Activity::pasting || state == Activity::restoring))
        QCOMPARE(onDisk, mine.toUtf8());
}

QTEST_MAIN(TestEditStates)
#include "tst_editstates.moc"
