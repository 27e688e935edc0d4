#include "app/MainWindow.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));

    const std::optional<QUrl> openedUrl = SingleInstance::urlFromArguments(QApplication::arguments().mid(1));
    if (!openedUrl) {
        std::fputs("Usage: kavri [kavri:URL]\n", stderr);
        return 2;
    }
    SingleInstance instance;
    switch (instance.claim(*openedUrl)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        kavriLog(QStringLiteral("[SingleInstance] running without a single-instance socket"));
        break;
    case SingleInstance::Role::primary:
        break;
    }

    MainWindow window;
    window.show();
    return app.exec();
}
