// A check of the whole application on a JSON file of one flat object with many keys (100,000 by
// default, 1.7 MB): selects it so the preview shows it laid out, then rewrites it and loads the tree
// (which reloads the preview), and prints the longest turn of the window's thread for each step and
// the peak memory. With "nested KiB" the file is instead an array of values nested 256 deep, that many
// KiB of them, and only opening it is measured, with the resident size it added. Run under Xvfb with
// a fresh home folder (the probe writes its workspace there):
//
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/json_preview_probe [keys]
//   HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/json_preview_probe nested 1024
//
// Goals: every step's longest turn <= 100 ms, so the window answers within a second throughout; a
// nested file adds at most about 3 times its size.

#include "AppProbe.h"
#include "BenchSources.h"
#include "StallMeter.h"
#include "TurnTimingApplication.h"
#include "platform/HeapPolicy.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "stores/AppNavigationStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <cstdio>

namespace {

QByteArray flatObject(int keys, int seed)
{
    QByteArray json = "{";
    for (int i = 0; i < keys; ++i) {
        const int k = int((qint64(i) * 7919 + seed) % keys);
        json += "\"key_" + QByteArray::number(k) + "\": " + QByteArray::number(k * 3 + seed) + ",";
    }
    json.chop(1);
    return json + "}\n";
}

} // namespace

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    TurnTimingApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const bool nested = argc > 1 && qstrcmp(argv[1], "nested") == 0;
    const int size = argc > 1 + int(nested)
                         ? std::max(1, QString::fromLocal8Bit(argv[1 + int(nested)]).toInt())
                         : (nested ? 1024 : 100'000);
    const int keys = size;

    const QString root = QDir::homePath() + QStringLiteral("/Projects/data");
    const QString path = root + QStringLiteral("/keys.json");
    AppProbe::write(path, nested ? BenchSources::nestedArrays(size) : flatObject(keys, 0));
    AppProbe::write(root + QStringLiteral("/README.md"), "# Data\n");

    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, root);
    if (!workspace) {
        std::printf("the window did not come up\n");
        return 1;
    }
    const AppStores& stores = kavri.stores();
    if (nested)
        std::printf("file: %lld bytes nested 256 deep\n", QFileInfo(path).size());
    else
        std::printf("file: %lld bytes, %d keys\n", QFileInfo(path).size(), keys);

    QPointer<EditableTextFilePreview> view;
    int loads = 0;
    const auto shownPretty = [&] {
        if (!view) {
            view = kavri.mainWindow().findChild<EditableTextFilePreview*>();
            if (view)
                QObject::connect(view, &EditableTextFilePreview::loaded, [&loads] { ++loads; });
        }
        if (nested)
            return view && view->isLoaded() && view->displayedText().contains(u'\n');
        return view && view->isLoaded() && view->displayedText().startsWith(QStringLiteral("{\n  \""));
    };
    const double residentBefore = AppProbe::residentMiB();
    resetPeakResident();
    QElapsedTimer shown;
    shown.start();
    const double open = AppProbe::measure(
        app, "open",
        [&] {
            stores.navigation->setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
        },
        shownPretty, 1000);
    std::printf("opened: laid out on screen after %.0f ms (with a second of quiet); longest turn %.1f ms\n",
                shown.nsecsElapsed() / 1e6, open);
    if (nested) {
        const double added = AppProbe::residentMiB() - residentBefore;
        const double peakAdded = AppProbe::peakMiB() - residentBefore;
        const double fileMiB = QFileInfo(path).size() / (1024.0 * 1024.0);
        std::printf("shown: %lld characters, first line: %s\n",
                    static_cast<long long>(view->displayedText().size()),
                    qPrintable(view->displayedText().section(u'\n', 0, 0).left(100)));
        std::printf("ms longest_turn_open_json_nested_%d_kib %.1f\n", size, open);
        std::printf("mib resident_added_nested_%d_kib %.0f\n", size, added);
        std::printf("mib peak_added_nested_%d_kib %.0f\n", size, peakAdded);
        std::printf("ratio peak_added_to_file_nested_%d_kib %.1f\n", size, peakAdded / fileMiB);
        return 0;
    }

    // Another program rewrites it; the next tree load brings the new text.
    const int before = loads;
    const double reload = AppProbe::measure(
        app, "reload",
        [&] {
            AppProbe::write(path, flatObject(keys, 1));
            stores.workspaces->loadTree(*workspace);
        },
        [&] { return loads > before && view->isLoaded(); }, 1000);
    const bool newText = view && view->displayedText().contains(QStringLiteral("\"key_0\" : 1,"));
    std::printf("reloaded: %s; longest turn %.1f ms\n", newText ? "new text shown" : "NEW TEXT NOT SHOWN",
                reload);
    std::printf("ms longest_turn_open_json_%d_keys %.1f\n", keys, open);
    std::printf("ms longest_turn_reload_json_%d_keys %.1f\n", keys, reload);
    std::printf("mib peak %.0f\n", AppProbe::peakMiB());
    return newText ? 0 : 1;
}
