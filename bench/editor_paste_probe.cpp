// A check of the whole application on a long paste into the preview's editor: a file is selected and
// put in edit mode, a text of 50 MiB by default (log lines) is put on the clipboard and pasted with
// Ctrl+V, and the probe waits until the whole text is in. Printed are the longest gap between the ticks
// of a timer on the window's thread while it goes in (how long the window did not answer), the longest
// turns with what handled them, and the peak resident size over the paste (VmHWM, reset when the paste
// starts) beside the size of the text. Run under Xvfb with a fresh home folder (the probe writes its
// workspace there):
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/editor_paste_probe [MiB] [file name]
//   [then]
//
// `then` measures what follows instead, from its start until it is done and half a second after:
//   save     Ctrl+S pressed right after Ctrl+V: until the whole text is written and the file clean;
//   sigterm  SIGTERM a third of a second into the paste: until the window has closed with the edits in
//            a recovery copy, and then the application's end (its objects going), timed as a whole and
//            from the moment the copy is on disk;
//   restore  the file itself holds that many MiB and a recovery copy of it, edited, is offered: Restore
//            is pressed, until the copy's text is all in.
//
// With KAVRI_PASTE_FROM=xclip the text is another program's (xclip owns the clipboard), fetched from it
// as a paste from another application is; `save` then prints longest_turn_xpaste_then_save_<size>.
//
// Goals: the longest turn <= 100 ms; the peak over the paste < 6 × the pasted text's size in UTF-8; a
// signal ends the application within 2 s.

#include "AppProbe.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "files/RecoveryCopyStore.h"
#include "files/TextFileWriter.h"
#include "platform/HeapPolicy.h"
#include "platform/StandardPath.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/RecoveryNotice.h"
#include "stores/AppNavigationStore.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTextDocument>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

QString logLines(qsizetype length)
{
    QString text;
    text.reserve(length + 200);
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral(
                    "2026-12-15 11:%1:%2 INFO worker-%3 request %4 served in %5 ms \"GET /api/items\"\n")
                    .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 16)
                    .arg(line)
                    .arg(line % 997);
    text.truncate(length);
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const qsizetype mib = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    const QString name = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("notes.txt");
    const QString then = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    const QString root = QDir::homePath() + QStringLiteral("/Projects/paste");
    const QString path = root + QLatin1Char('/') + name;
    const qsizetype length = mib << 20;
    const QByteArray fileText =
        then == QLatin1String("restore") ? logLines(length).toUtf8() : "first line\nsecond line\n";
    AppProbe::write(path, fileText);

    auto kavriOwner = std::make_unique<KavriApplication>();
    KavriApplication& kavri = *kavriOwner;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    const AppStores& stores = kavri.stores();
    if (then == QLatin1String("restore")) {
        // The copy a signal left of this file with a line typed at its top.
        stores.recoveryCopies->write(
            RecoveryCopyStore::Copy{StandardPath::standardized(path), TextFileWriter::contentHash(fileText),
                                    QDateTime::currentDateTimeUtc().addSecs(-60),
                                    QStringLiteral("typed\n") + QString::fromUtf8(fileText)});
    }
    stores.navigation->setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
    QPointer<EditableTextFilePreview> view;
    if (!AppProbe::waitFor(
            [&] {
                view = kavri.mainWindow().findChild<EditableTextFilePreview*>();
                return view && view->isLoaded();
            },
            120000)) {
        std::printf("the file did not open\n");
        return 1;
    }
    if (then == QLatin1String("restore")) {
        if (!AppProbe::waitFor([&] { return view->recoveryNotice()->isVisible(); }, 20000)) {
            std::printf("the copy was not offered\n");
            return 1;
        }
        AppProbe::waitFor([] { return false; }, 1000);
        const qsizetype expected = qsizetype(fileText.size()) + 6;
        QElapsedTimer clock;
        clock.start();
        const double stall = AppProbe::measure(
            app, "restore", [&] { view->restoreRecoveryCopy(); },
            [&] {
                return !view->isRestoring() && view->editor()->document()->characterCount() - 1 == expected;
            },
            500);
        const bool whole = view->source().startsWith(QStringLiteral("typed\n")) &&
                           view->editor()->document()->characterCount() - 1 == expected;
        std::printf("restored %lld MiB: %s after %.0f ms (with half a second of quiet)\n", qlonglong(mib),
                    whole ? "all in" : "NOT ALL IN", double(clock.nsecsElapsed()) / 1e6);
        std::printf("ms longest_turn_restore_%lldmib %.1f\n", qlonglong(mib), stall);
        return whole ? 0 : 1;
    }
    kavri.mainWindow().findChild<PreviewEditController*>()->beginEditing();
    QPlainTextEdit* editor = view->editor();
    // Ctrl+S is the window's shortcut, which only an active window takes (none is, without a window
    // manager, until asked).
    kavri.mainWindow().activateWindow();
    if (!QTest::qWaitForWindowActive(&kavri.mainWindow())) {
        std::printf("the window did not become active\n");
        return 1;
    }
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    AppProbe::waitFor([] { return false; }, 300);

    const qsizetype before = editor->document()->characterCount() - 1;
    // KAVRI_PASTE_FROM=xclip: another program owns the clipboard, as a paste from another application.
    QProcess xclip;
    const bool fromOtherProgram = qgetenv("KAVRI_PASTE_FROM") == "xclip";
    if (fromOtherProgram) {
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-i"), QStringLiteral("-quiet")});
        if (!xclip.waitForStarted()) {
            std::printf("xclip did not start\n");
            return 1;
        }
        xclip.write(logLines(length).toUtf8());
        xclip.closeWriteChannel();
        if (!AppProbe::waitFor(
                [] {
                    const QClipboard* clipboard = QApplication::clipboard();
                    return !clipboard->ownsClipboard() && clipboard->mimeData() &&
                           !clipboard->mimeData()->formats().isEmpty();
                },
                60000)) {
            std::printf("xclip did not take the clipboard\n");
            return 1;
        }
        std::printf("pasting from another program (xclip)\n");
    } else {
        QApplication::clipboard()->setText(logLines(length));
    }
    AppProbe::waitFor([] { return false; }, 300);
    const double residentBefore = AppProbe::residentMiB();
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    if (then == QLatin1String("save")) {
        const double stall = AppProbe::measure(
            app, "paste and save",
            [&] {
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
            },
            [&] { return !view->isSaving() && !view->isDirty() && QFileInfo(path).size() > length; }, 500);
        const bool saved = QFileInfo(path).size() == qint64(fileText.size()) + length && !view->isDirty();
        std::printf("pasted %lld MiB and saved: %s\n", qlonglong(mib),
                    saved ? "all written" : "NOT ALL WRITTEN");
        std::printf("ms longest_turn_%spaste_then_save_%lldmib %.1f\n", fromOtherProgram ? "x" : "",
                    qlonglong(mib), stall);
        return saved ? 0 : 1;
    }
    if (then == QLatin1String("sigterm")) {
        QElapsedTimer clock;
        double writtenMs = 0;
        double closedMs = 0;
        const QString copyPath = stores.recoveryCopies->copyPathFor(StandardPath::standardized(path));
        const double stall = AppProbe::measure(
            app, "paste then SIGTERM",
            [&] {
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                AppProbe::waitFor([] { return false; }, 300);
                clock.start();
                std::raise(SIGTERM);
            },
            [&] {
                if (writtenMs == 0 && clock.isValid() && QFileInfo::exists(copyPath))
                    writtenMs = double(clock.nsecsElapsed()) / 1e6;
                if (kavri.mainWindow().isVisible())
                    return false;
                closedMs = double(clock.nsecsElapsed()) / 1e6;
                return true;
            },
            0);
        kavriOwner.reset();
        const double endedMs = double(clock.nsecsElapsed()) / 1e6;
        // Read back once the application is gone: reading and checking 50 MiB is the probe's own time.
        const std::optional<RecoveryCopyStore::Copy> copy =
            RecoveryCopyStore(RecoveryCopyStore::defaultFolder()).read(StandardPath::standardized(path));
        const bool kept = copy && copy->text.size() == qsizetype(fileText.size()) + length;
        std::printf(
            "SIGTERM during a %lld MiB paste: copy written after %.0f ms, window closed after %.0f ms, "
            "application gone after %.0f ms; recovery copy %s\n",
            qlonglong(mib), writtenMs, closedMs, endedMs, kept ? "whole" : "NOT WHOLE");
        std::printf("ms sigterm_during_paste_to_end_%lldmib %.0f\n", qlonglong(mib), endedMs);
        std::printf("ms sigterm_copy_written_to_end_%lldmib %.0f\n", qlonglong(mib), endedMs - writtenMs);
        std::printf("ms longest_turn_sigterm_during_paste_%lldmib %.1f\n", qlonglong(mib), stall);
        return kept ? 0 : 1;
    }
    const double stall = AppProbe::measure(
        app, "paste", [&] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); },
        [&] { return editor->document()->characterCount() - 1 == before + length && !editor->isReadOnly(); },
        500);
    const double tookMs = double(clock.nsecsElapsed()) / 1e6;
    const bool whole = editor->document()->characterCount() - 1 == before + length;
    const double peak = AppProbe::peakMiB();
    const double added = peak - residentBefore;
    std::printf("pasted %lld MiB into %s: %s after %.0f ms (with half a second of quiet); dirty %s\n",
                qlonglong(mib), qPrintable(name), whole ? "all in" : "NOT ALL IN", tookMs,
                view->isDirty() ? "yes" : "NO");
    std::printf("ms longest_turn_paste_%lldmib %.1f\n", qlonglong(mib), stall);
    std::printf("mib peak_over_paste %.0f (resident before %.0f, peak %.0f)\n", added, residentBefore, peak);
    std::printf("ratio peak_over_paste_vs_pasted_utf8 %.2f\n", added / double(mib));
    return whole ? 0 : 1;
}
