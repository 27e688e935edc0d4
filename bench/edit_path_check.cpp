// A check of the whole application, as main() makes it, on what a user does to a file they edit: each
// case runs in a process of its own (SIGTERM ends it) and says PASS or FAIL with why.
//
//   json-edit-at-once   a JSON file of 15 MB, one record a line, shown laid out: Edit as soon as it is
//                       offered, then nothing typed: Save is not offered, Done is, Ctrl+S writes nothing;
//   json-edit-after-2s  the same with Edit pressed 2 s after the file was selected;
//   revert-save         a text file of 16 MB: Edit, Home, "RRR", Revert; while the file's text goes back
//                       in ("Reverting…"), Ctrl+S, the Save button and the Save File command: nothing is
//                       written, and the editor ends with the file's text, clean;
//   revert-guard        the same, then the unsaved-edits question's Save (FilePreview::saveThenContinue)
//                       and another file selected: nothing is written, nothing asked;
//   revert-sigterm-fill SIGTERM while the revert's text goes in: no recovery copy, the file as it was;
//   revert-sigterm-read SIGTERM while the revert reads the file: the same.
//
// Run under Xvfb with a fresh home folder (the check writes its workspace there), or all cases with
// scripts/check-edit-path.sh:
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/edit_path_check <case>

#include "AppProbe.h"
#include "files/RecoveryCopyStore.h"
#include "platform/HeapPolicy.h"
#include "preview/FilePreview.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewEditControls.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/TextFileDocument.h"
#include "stores/AppNavigationStore.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using Activity = TextFileDocument::Activity;

QByteArray jsonRecords(qsizetype size)
{
    QByteArray json = "[\n";
    for (int i = 0; json.size() < size; ++i)
        json += R"(  {"id": )" + QByteArray::number(i) + R"(, "name": "record )" + QByteArray::number(i) +
                R"(", "tags": ["alpha", "beta"], "position": {"x": )" + QByteArray::number(i % 977) +
                R"(, "y": )" + QByteArray::number(i % 613) + "}},\n";
    return json + "  {\"id\": -1}\n]\n";
}

QByteArray textLines(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 100);
    for (int i = 0; text.size() < size; ++i)
        text += "Line " + QByteArray::number(i) + " of a long text file, with a few words on it.\n";
    return text;
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QStringList recoveryCopies()
{
    QStringList copies;
    QDirIterator it(RecoveryCopyStore::defaultFolder(), QDir::Files);
    while (it.hasNext())
        copies << it.next();
    return copies;
}

// Turns the event loop until `done` holds; false after `ms`.
bool turnUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void settle(int ms)
{
    turnUntil([] { return false; }, ms);
}

int failed(const char* what)
{
    std::printf("FAIL: %s\n", what);
    return 1;
}

class Check
{
public:
    explicit Check(KavriApplication& kavri) : m_kavri(kavri) {}

    MainWindow& window() const { return m_kavri.mainWindow(); }
    FilePreview* pane() const { return window().findChild<FilePreview*>(); }
    EditableTextFilePreview* view() const { return window().findChild<EditableTextFilePreview*>(); }
    QAction* command(const char* name) const { return window().findChild<QAction*>(QLatin1String(name)); }
    PreviewEditControls* controls() const { return window().findChild<PreviewEditControls*>(); }
    // Keys as the window gets them: from whatever has the focus, the window's shortcuts first.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : static_cast<QWidget*>(&window()), key, modifiers);
    }
    void select(const QString& path) const
    {
        m_kavri.stores().navigation->setSelection(WorkspaceNode{m_workspace, QUrl::fromLocalFile(path)});
    }
    void setWorkspace(const QString& id) { m_workspace = id; }

private:
    KavriApplication& m_kavri;
    QString m_workspace;
};

int jsonEdit(Check& check, const QString& path, bool afterTwoSeconds)
{
    const QByteArray before = digestOf(path);
    QElapsedTimer clock;
    clock.start();
    check.select(path);
    QAction* editMode = check.command("toggle-file-edit-mode");
    QAction* save = check.command("save-file");
    if (!editMode || !save)
        return failed("the window has no Edit File or Save File command");
    if (!turnUntil([&] { return editMode->isEnabled(); }, 120000))
        return failed("Edit File was never offered");
    std::printf("Edit offered after %lld ms\n", clock.elapsed());
    if (afterTwoSeconds)
        turnUntil([&] { return clock.elapsed() >= 2000; }, 5000);
    check.key(Qt::Key_E, Qt::ControlModifier);
    EditableTextFilePreview* view = check.view();
    if (!view || !view->isEditing())
        return failed("Ctrl+E did not enter edit mode");
    std::printf("Edit pressed after %lld ms\n", clock.elapsed());
    // Whatever was under way ends; then nothing may have changed.
    settle(3000);
    turnUntil([&] { return view->document().activity() == Activity::idle; }, 60000);
    settle(1000);
    if (view->document().isDirty())
        return failed("entering edit mode with nothing typed made the text dirty");
    if (save->isEnabled())
        return failed("Save File is offered with nothing typed");
    if (!editMode->isEnabled())
        return failed("Done is refused with nothing typed");
    check.key(Qt::Key_S, Qt::ControlModifier);
    settle(2000);
    if (digestOf(path) != before)
        return failed("the file changed");
    check.key(Qt::Key_E, Qt::ControlModifier);
    if (view->isEditing())
        return failed("Done did not leave edit mode");
    std::printf("PASS: not dirty, Save not offered, Done allowed, the file's %lld bytes unchanged\n",
                QFileInfo(path).size());
    return 0;
}

enum class DuringRevert
{
    save,
    guard,
    sigtermInFill,
    sigtermInRead
};

int revert(Check& check, const QString& path, const QString& other, DuringRevert what)
{
    const QByteArray before = digestOf(path);
    check.select(path);
    EditableTextFilePreview* found = nullptr;
    if (!turnUntil(
            [&] {
                found = check.view();
                return found && found->isLoaded() && found->document().activity() == Activity::idle;
            },
            120000))
        return failed("the file did not load");
    const QPointer<EditableTextFilePreview> view = found;
    TextFileDocument& doc = view->document();
    check.key(Qt::Key_E, Qt::ControlModifier);
    if (!view->isEditing())
        return failed("Ctrl+E did not enter edit mode");
    view->editor()->setFocus();
    check.key(Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(view->editor(), QStringLiteral("RRR"));
    if (!doc.isDirty() || !view->source().startsWith(QStringLiteral("RRR")))
        return failed("typing did not make the text dirty");
    PreviewEditControls* controls = check.controls();
    QAction* save = check.command("save-file");
    if (!controls || !save || !save->isEnabled())
        return failed("Save is not offered after typing");
    QTest::mouseClick(controls->revertButton(), Qt::LeftButton);
    if (!doc.isReverting())
        return failed("Revert did not start");
    if (what == DuringRevert::sigtermInRead) {
        ::kill(::getpid(), SIGTERM);
    } else {
        if (!turnUntil([&] { return doc.activity() == Activity::revertFilling; }, 60000))
            return failed("the revert's text never went in a slice at a time");
        std::printf("the revert's text is going in: %d of the file's characters so far, shown as \"%s\"\n",
                    doc.text()->characterCount() - 1,
                    qPrintable(check.pane()->editController().busyReason().value_or(QString())));
        if (save->isEnabled() || controls->saveButton()->isEnabled())
            return failed("Save is offered while the revert's text goes in");
        switch (what) {
        case DuringRevert::save:
            check.key(Qt::Key_S, Qt::ControlModifier);
            QTest::mouseClick(controls->saveButton(), Qt::LeftButton);
            save->trigger();
            break;
        case DuringRevert::guard:
            check.pane()->saveThenContinue();
            check.select(other);
            if (check.pane()->showsUnsavedSelectionAlert())
                return failed("the guard asked about edits thrown away");
            break;
        case DuringRevert::sigtermInFill:
            ::kill(::getpid(), SIGTERM);
            break;
        case DuringRevert::sigtermInRead:
            break;
        }
    }
    const bool signalled = what == DuringRevert::sigtermInFill || what == DuringRevert::sigtermInRead;
    if (signalled) {
        if (!turnUntil([&] { return !check.window().isVisible(); }, 10000))
            return failed("SIGTERM did not close the window");
        settle(500);
        if (!recoveryCopies().isEmpty())
            return failed("SIGTERM kept the thrown-away edits as a recovery copy");
    } else {
        turnUntil([&] { return !view || (doc.activity() == Activity::idle && !doc.isSaving()); }, 120000);
        settle(2000);
    }
    if (digestOf(path) != before)
        return failed("the file was written");
    if (view && !signalled) {
        if (doc.isDirty() || view->source().startsWith(QStringLiteral("RRR")))
            return failed("the editor does not hold the file's text, clean");
        if (view->source().size() != QFileInfo(path).size())
            return failed("the editor does not hold all of the file's text");
    }
    std::printf("PASS: the file's %lld bytes unchanged, no recovery copy\n", QFileInfo(path).size());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString root = QDir::homePath() + QStringLiteral("/Projects/edits");
    const QString json = root + QStringLiteral("/records.json");
    const QString text = root + QStringLiteral("/long.txt");
    const QString other = root + QStringLiteral("/other.txt");
    if (which.startsWith(QLatin1String("json")))
        AppProbe::write(json, jsonRecords(15 * 1000 * 1000));
    else
        AppProbe::write(text, textLines(16 * 1000 * 1000));
    AppProbe::write(other, "other\n");

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace)
        return failed("the window did not come up");
    kavri.mainWindow().activateWindow();
    if (!QTest::qWaitForWindowActive(&kavri.mainWindow()))
        std::printf("the window is not active: keys may not reach its shortcuts\n");
    Check check(kavri);
    check.setWorkspace(workspace->id);
    std::printf("%s\n", qPrintable(which));
    if (which == QLatin1String("json-edit-at-once"))
        return jsonEdit(check, json, false);
    if (which == QLatin1String("json-edit-after-2s"))
        return jsonEdit(check, json, true);
    if (which == QLatin1String("revert-save"))
        return revert(check, text, other, DuringRevert::save);
    if (which == QLatin1String("revert-guard"))
        return revert(check, text, other, DuringRevert::guard);
    if (which == QLatin1String("revert-sigterm-fill"))
        return revert(check, text, other, DuringRevert::sigtermInFill);
    if (which == QLatin1String("revert-sigterm-read"))
        return revert(check, text, other, DuringRevert::sigtermInRead);
    return failed("no such case");
}
