#pragma once

// What the probes of the whole application share: a fresh application as main() makes it, waiting for
// its panes, and the process's memory as the system counts it (nothing is trimmed first: the app
// never trims either).

#include "EventWait.h"
#include "ResidentMemory.h"
#include "StallMeter.h"
#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "stores/WorkspaceStore.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <functional>

namespace AppProbe {

// Runs the event loop, sleeping between events, until `condition` holds or `timeoutMs` passes.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return EventWait::until(condition, timeoutMs);
}

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The resident and the highest resident size of this process in MiB (the MB of ResidentMemory.h).
inline double residentMiB()
{
    return residentMB();
}

inline double peakMiB()
{
    return peakResidentMB();
}

// Runs `step` under the stall meter (until `done`, then `settleMs`) and prints the longest turns of
// the window's thread with what handled them; returns the longest stall.
template <typename App>
double measure(App& app, const char* label, const std::function<void()>& step,
               const std::function<bool()>& done, int settleMs)
{
    app.record(true);
    const double stall = StallMeter::longestStallMs(step, done, settleMs);
    app.record(false);
    for (const auto& turn : app.longest(3))
        std::printf("  %s: turn %.1f ms at %.0f ms: %s\n", label, turn.ms, turn.startMs,
                    qPrintable(turn.what));
    return stall;
}

// Reads the window as an assistive tool does: every accessible object's name, depth first. Returns
// how many it read. Each one read is an interface Qt keeps until its object goes.
inline int readAccessibleTree(QAccessibleInterface* iface, int depth = 0)
{
    if (!iface || depth > 64)
        return 0;
    int count = 1;
    (void)iface->text(QAccessible::Name);
    const int children = iface->childCount();
    for (int i = 0; i < children; ++i)
        count += readAccessibleTree(iface->child(i), depth + 1);
    return count;
}

// Adds the folder as a workspace, waits for its tree, shows the window and waits for its panes.
inline std::optional<Workspace> start(KavriApplication& kavri, const QString& folder)
{
    const AppStores& stores = kavri.stores();
    const WorkspaceResult added = stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder));
    if (!added)
        return std::nullopt;
    const Workspace workspace = *added.workspace;
    waitFor([&] { return !stores.workspaces->isLoadingTree(workspace.id); }, 120000);
    MainWindow& window = kavri.mainWindow();
    window.move(0, 0);
    window.resize(1600, 1000);
    kavri.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return std::nullopt;
    if (!waitFor([&] { return window.contentView()->mode() == ContentView::Mode::panes; }, 10000))
        return std::nullopt;
    waitFor([] { return false; }, 500); // first frames and deferred work settle
    return workspace;
}

} // namespace AppProbe
