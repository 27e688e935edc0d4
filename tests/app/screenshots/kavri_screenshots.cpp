// Takes the window's screenshots for review: run under Xvfb through scripts/screenshots.sh, which gives
// it a fresh home folder. The whole application runs as main() makes it, with the stand-in engine, a
// sample workspace and a selected file; the shots land in the folder given as the only argument.
//
//   light.png      three panes, light appearance, engine badge "Engine ready"
//   dark.png       the same in the dark appearance
//   shortcuts.png  the keyboard shortcuts panel over the panes
//   sheet.png      the new-workspace sheet over the window
//   popover.png    the account popover above the sidebar's "Settings" button
//   popover-dark.png  the same in the dark appearance
//   settings.png   the settings screen in place of the panes
#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "app/NewWorkspaceSheet.h"
#include "components/ViewFlag.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

bool shoot(const QString& path)
{
    QTest::qWait(400);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = screen.copy(0, 0, 1776, 940).save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    const QString sample = QDir::homePath() + QStringLiteral("/Projects/sample-app");
    write(sample + QStringLiteral("/README.md"), "# Sample app\n");
    write(sample + QStringLiteral("/src/main.cpp"), "int main() { return 0; }\n");
    write(sample + QStringLiteral("/src/widgets/button.cpp"), "// button\n");
    write(sample + QStringLiteral("/docs/notes.md"), "notes\n");
    write(sample + QStringLiteral("/package.json"), "{}\n");
    write(QDir::homePath() + QStringLiteral("/Projects/website/index.html"), "<html></html>\n");

    KavriApplication kavri;
    const AppStores& stores = kavri.stores();
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(sample)).workspace;
    stores.workspaces->addWorkspace(
        QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Projects/website")));

    MainWindow& window = kavri.mainWindow();
    window.move(0, 0);
    kavri.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    stores.navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(sample + QStringLiteral("/src/main.cpp"))});
    ContentView* content = window.contentView();
    content->newChat();
    if (!waitFor([&] { return stores.sidecar->state().isConnected(); }, 15000))
        std::printf("the engine did not connect: %s\n", qPrintable(stores.sidecar->state().message()));

    bool ok = shoot(out + QStringLiteral("/light.png"));
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));

    content->setKeyboardShortcutsPresented(true);
    ok = shoot(out + QStringLiteral("/shortcuts.png")) && ok;
    content->setKeyboardShortcutsPresented(false);

    content->presentNewWorkspaceSheet();
    ok = shoot(out + QStringLiteral("/sheet.png")) && ok;
    if (NewWorkspaceSheet* sheet = content->newWorkspaceSheet())
        sheet->reject();

    content->isSettingsPopoverOpen().setValue(true);
    ok = shoot(out + QStringLiteral("/popover.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    ok = shoot(out + QStringLiteral("/popover-dark.png")) && ok;
    stores.settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    content->showSettings();
    ok = shoot(out + QStringLiteral("/settings.png")) && ok;
    window.close();
    return ok ? 0 : 1;
}
