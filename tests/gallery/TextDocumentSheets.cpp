// The text file's states that protect the user's edits: the overwrite and save-again questions, a
// file shown read-only with its notice, a missing file, Edit on a line too long to edit, a save error
// whose reason survives a long file name, a revert under way (Save refused, with why), edits kept by a
// termination signal offered again (also over a file changed since), and the gutter at the end of a
// 100,000-line file.
#include "../app/AppStoresFixture.h"
#include "../support/WorkerGate.h"
#include "Gallery.h"
#include "components/ConfirmationAlert.h"
#include "components/ViewFlag.h"
#include "files/RecoveryCopyStore.h"
#include "files/TextFileWriter.h"
#include "platform/StandardPath.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/RecoveryNotice.h"
#include "preview/editor/TextFileDocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

namespace {

using Gallery::editableOf;
using Gallery::writeFile;

void show(AppStoresFixture& f, FilePreview& pane, const Workspace& w, const QString& file)
{
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(file)});
    if (!QTest::qWaitFor([&] { return editableOf(pane) && editableOf(pane)->isLoaded(); }, 20000))
        qWarning("the file did not load");
    QApplication::processEvents();
}

Gallery::Sheet textDocumentSheet([] {
    for (const auto& [name, heading, first, role] :
         {std::tuple{"textdoc-overwrite-question", "The file changed on disk since you opened it.",
                     "Overwrite", QMessageBox::DestructiveRole},
          std::tuple{"textdoc-save-again-question", "The file was deleted on disk. Save it again?", "Save",
                     QMessageBox::AcceptRole}}) {
        QWidget parent;
        QMessageBox* box = ConfirmationAlert::create(
            &parent, QString::fromUtf8(heading), QString(),
            {{QString::fromUtf8(first), role}, {QStringLiteral("Cancel"), QMessageBox::RejectRole}});
        box->show();
        QApplication::processEvents();
        box->adjustSize();
        Gallery::save(box, QString::fromUtf8(name));
        delete box;
    }

    AppStoresFixture f;
    const QString root = f.makeFolder(QStringLiteral("notes"));
    const Workspace w = f.addWorkspace(root);
    ViewFlag resizing;
    FilePreview pane(f.stores(), resizing);
    pane.resize(620, 420);
    pane.show();

    const QString separators = root + QStringLiteral("/separators.txt");
    writeFile(separators, "first line\xE2\x80\xA8same paragraph\nnext\n");
    show(f, pane, w, separators);
    Gallery::save(&pane, QStringLiteral("textdoc-read-only-notice"));

    show(f, pane, w, root + QStringLiteral("/missing.txt"));
    Gallery::save(&pane, QStringLiteral("textdoc-missing"));

    // Edit pressed on a file with a line too long to edit: it says why the file stays read-only.
    QByteArray minified = "[";
    for (int i = 0; minified.size() < 30000; ++i)
        minified += "{\"id\":" + QByteArray::number(i) + ",\"tags\":[\"alpha\",\"beta\"]},";
    minified.chop(1);
    const QString export_ = root + QStringLiteral("/export.min.json");
    writeFile(export_, minified + "]");
    show(f, pane, w, export_);
    if (!QTest::qWaitFor(
            [&] {
                return editableOf(pane)->displayedText().contains(u'\n') &&
                       editableOf(pane)->document().activity() == TextFileDocument::Activity::idle;
            },
            5000))
        qWarning("the laid-out form was not shown");
    pane.editController().beginEditing();
    QApplication::processEvents();
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-line-too-long"));

    const QString longName = root + QStringLiteral("/quarterly-report-draft-with-a-very-long-name.md");
    writeFile(longName, "# Draft\n");
    show(f, pane, w, longName);
    pane.editController().beginEditing();
    QApplication::processEvents();
    // A save the disk refuses: the reason is the document's, shown by the controls.
    TextFileDocument& draft = editableOf(pane)->document();
    TextFileWriter::WriteError error;
    error.kind = TextFileWriter::WriteError::Kind::notWritable;
    error.fileName = QFileInfo(longName).fileName();
    draft.setWriter([error](const QString&, const QByteArray&,
                            const std::optional<TextFileWriter::LoadedFile>&, TextFileDocument::SaveMode) {
        TextFileWriter::SaveOutcome failed;
        failed.status = TextFileWriter::SaveOutcome::Status::failed;
        failed.error = error;
        return failed;
    });
    QTextCursor(draft.text()).insertText(QStringLiteral("Edited. "));
    draft.saveEditsAndWait();
    // The message's row and then the header lay out on turns of their own.
    QApplication::processEvents();
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-not-writable"));

    // Revert pressed: the edits are thrown away at once, shown read-only until the file's text is
    // back; Save is refused meanwhile and says why.
    auto gate = std::make_shared<WorkerGate>();
    draft.setReader([gate](const QString& p) {
        gate->wait();
        return TextFileIO::readEditable(p);
    });
    draft.revert();
    gate->arrived(5000);
    QApplication::processEvents();
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-reverting"));
    gate->open();
    if (!QTest::qWaitFor([&] { return !draft.busyReason(); }, 5000))
        qWarning("the revert did not end");
    pane.editController().finishEditing();

    for (const bool changedSince : {false, true}) {
        const QString notes =
            root + (changedSince ? QStringLiteral("/plan-changed.md") : QStringLiteral("/plan.md"));
        const QByteArray loaded = "# Plan\n\n- ship the editor\n";
        writeFile(notes, changedSince ? QByteArray("# Plan\n\n- rewritten by the agent\n") : loaded);
        f.recoveryCopies->write({StandardPath::standardized(notes), TextFileWriter::contentHash(loaded),
                                 QDateTime::currentDateTimeUtc().addSecs(-3600),
                                 QStringLiteral("# Plan\n\n- ship the editor\n- and the notice\n")});
        show(f, pane, w, notes);
        if (!QTest::qWaitFor([&] { return editableOf(pane)->recoveryNotice()->isVisible(); }, 5000))
            qWarning("the kept edits were not offered");
        QApplication::processEvents();
        Gallery::save(&pane, changedSince ? QStringLiteral("textdoc-recovery-notice-changed")
                                          : QStringLiteral("textdoc-recovery-notice"));
    }
    // The kept edits could not be read back when Restore was pressed.
    editableOf(pane)->recoveryNotice()->showUnreadable(
        QStringLiteral("/home/user/.local/state/kavri/recovery/3f9a…-51c2.copy"));
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-recovery-notice-unreadable"));
    editableOf(pane)->discardRecoveryCopy();

    QByteArray lines;
    for (int i = 1; i <= 100000; ++i)
        lines += "log line " + QByteArray::number(i) + "\n";
    const QString log = root + QStringLiteral("/server.log");
    writeFile(log, lines);
    show(f, pane, w, log);
    QPlainTextEdit* editor = editableOf(pane)->editor();
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-gutter-100000-lines"));
});

} // namespace
