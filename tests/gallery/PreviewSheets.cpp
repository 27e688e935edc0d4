// The preview pane in its main states: a file viewed, edited with unsaved changes, changed on disk,
// the unsaved-changes question, and the breadcrumb of a deep path.
#include "../app/AppStoresFixture.h"
#include "Gallery.h"
#include "components/ViewFlag.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/EditableTextFilePreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

const char* sampleSource =
    "import os\n\n\ndef main():\n    # Read the settings and print them.\n"
    "    path = os.path.expanduser(\"~/.config/app.toml\")\n"
    "    with open(path) as f:\n        print(f.read())\n\n\nif __name__ == \"__main__\":\n"
    "    main()\n";

using Gallery::editableOf;
using Gallery::writeFile;

// Each save captures the state the earlier steps left, so the order matters: the edit has to be
// made before the file is rewritten on disk, and the folder is selected only while that edit is
// still unsaved.
Gallery::Sheet previewSheet([] {
    AppStoresFixture f;
    const QString root = f.makeFolder(QStringLiteral("sample-app"));
    const QString file = root + QStringLiteral("/src/tools/scripts/show_settings.py");
    writeFile(file, sampleSource);
    const Workspace w = f.addWorkspace(root);
    ViewFlag resizing;
    FilePreview pane(f.stores(), resizing);
    pane.resize(620, 420);
    pane.show();
    Gallery::save(&pane, QStringLiteral("preview-empty"));

    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(file)});
    // Loading is asynchronous. This waits up to 10 s for the editable preview to exist and report
    // loaded; on a timeout it only warns, and the sheet is saved anyway.
    if (!QTest::qWaitFor([&] { return editableOf(pane) && editableOf(pane)->isLoaded(); }, 10000))
        qWarning("the sample file did not load");
    Gallery::save(&pane, QStringLiteral("preview-viewing"));

    pane.editController().beginEditing();
    QPlainTextEdit* editor = editableOf(pane)->editor();
    // The cursor moves to the end before inserting, so the new line goes after the file's final
    // newline, as a new last line.
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    editor->insertPlainText(QStringLiteral("    print(\"done\")\n"));
    Gallery::save(&pane, QStringLiteral("preview-editing-dirty"));

    writeFile(file, "# rewritten by the agent\n");
    // The spy is attached before loadTree so that a refreshed signal sent during the rescan is
    // still counted by wait.
    QSignalSpy checked(editableOf(pane), &EditableTextFilePreview::refreshed);
    f.workspaces->loadTree(w);
    if (!checked.wait(10000))
        qWarning("the change on disk went unnoticed");
    Gallery::save(&pane, QStringLiteral("preview-changed-on-disk"));

    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/src"))});
    // unsavedSelectionAlert yields the question box when one is up. When it is null, the alert is
    // not saved and only the folder sheet is.
    if (QMessageBox* box = pane.unsavedSelectionAlert()) {
        // Pending events are handled first so the box has laid out its buttons before adjustSize
        // shrinks it to fit.
        QApplication::processEvents();
        box->adjustSize();
        Gallery::save(box, QStringLiteral("preview-unsaved-alert"));
        for (QAbstractButton* b : box->buttons()) {
            // The button is found by its text; clicking Discard lets the selection move on to the
            // folder that the last save shows.
            if (b->text() == QLatin1String("Discard"))
                b->click();
        }
    }
    Gallery::save(&pane, QStringLiteral("preview-folder"));
});

} // namespace
