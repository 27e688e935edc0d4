// A check of the whole application on a long paste into the preview's editor: a file is selected and
// put in edit mode, a text of 50 MiB by default (log lines) is put on the clipboard and pasted with
// Ctrl+V, and the probe waits until the whole text is in. Printed are the longest gap between the ticks
// of a timer on the window's thread while it goes in (how long the window did not answer), the longest
// turns with what handled them, and the peak resident size over the paste (VmHWM, reset when the paste
// starts) beside the size of the text. Run under Xvfb with a fresh home folder (the probe writes its
// workspace there):
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/editor_paste_probe [MiB] [file name]
//
// Goals: the longest turn <= 100 ms; the peak over the paste < 6 × the pasted text's size in UTF-8.

#include "AppProbe.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "platform/HeapPolicy.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "stores/AppNavigationStore.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

#include <cstdio>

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

    const QString root = QDir::homePath() + QStringLiteral("/Projects/paste");
    const QString path = root + QLatin1Char('/') + name;
    AppProbe::write(path, "first line\nsecond line\n");

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    const AppStores& stores = kavri.stores();
    stores.navigation->setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
    QPointer<EditableTextFilePreview> view;
    if (!AppProbe::waitFor(
            [&] {
                view = kavri.mainWindow().findChild<EditableTextFilePreview*>();
                return view && view->isLoaded();
            },
            20000)) {
        std::printf("the file did not open\n");
        return 1;
    }
    view->beginEditing();
    QPlainTextEdit* editor = view->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    AppProbe::waitFor([] { return false; }, 300);

    const qsizetype before = editor->document()->characterCount() - 1;
    const qsizetype length = mib << 20;
    QApplication::clipboard()->setText(logLines(length));
    AppProbe::waitFor([] { return false; }, 300);
    const double residentBefore = AppProbe::residentMiB();
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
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
