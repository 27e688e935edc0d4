// The text file's states that protect the user's edits: the overwrite and save-again questions, a
// file shown read-only with its notice, a missing file, a save error whose reason survives a long
// file name, and the gutter at the end of a 100,000-line file.
#include "../app/AppStoresFixture.h"
#include "Gallery.h"
#include "components/ConfirmationAlert.h"
#include "components/ViewFlag.h"
#include "files/TextFileWriter.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/EditableTextFilePreview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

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
    for (const auto& [name, heading, first] :
         {std::tuple{"textdoc-overwrite-question", "The file changed on disk since you opened it.",
                     "Overwrite"},
          std::tuple{"textdoc-save-again-question", "The file was deleted on disk. Save it again?",
                     "Save"}}) {
        QWidget parent;
        QMessageBox* box = ConfirmationAlert::create(&parent, QString::fromUtf8(heading), QString(),
                                                     {{QString::fromUtf8(first), QMessageBox::AcceptRole},
                                                      {QStringLiteral("Cancel"), QMessageBox::RejectRole}});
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

    const QString longName = root + QStringLiteral("/quarterly-report-draft-with-a-very-long-name.md");
    writeFile(longName, "# Draft\n");
    show(f, pane, w, longName);
    editableOf(pane)->beginEditing();
    QApplication::processEvents();
    TextFileWriter::WriteError error;
    error.kind = TextFileWriter::WriteError::Kind::notWritable;
    error.fileName = QFileInfo(longName).fileName();
    pane.editController().setErrorMessage(error.description());
    // The message's row and then the header lay out on turns of their own.
    QApplication::processEvents();
    QApplication::processEvents();
    Gallery::save(&pane, QStringLiteral("textdoc-not-writable"));
    editableOf(pane)->finishEditing();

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
