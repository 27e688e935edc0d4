#include "app/KavriApplication.h"
#include "platform/ExitDeadline.h"
#include "platform/HeapPolicy.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    HeapPolicy::apply();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavri"));
    QApplication::setApplicationName(QStringLiteral("Kavri"));
    QApplication::setApplicationVersion(QStringLiteral(KAVRI_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kavri"));

    // At most one argument: a "kavri:" address, as the desktop entry passes a sign-in callback.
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

    KavriApplication kavri;
    QObject::connect(&instance, &SingleInstance::urlReceived, &kavri, [&kavri](const QUrl& url) {
        kavri.handleOpenedURL(url);
        kavri.activate();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &kavri, [&kavri] { kavri.activate(); });
    kavri.show();
    if (!openedUrl->isEmpty())
        kavri.handleOpenedURL(*openedUrl);
    const int status = app.exec();
    // The edits are settled: what follows only takes the objects down, and none of it may keep the
    // process alive (a pool job stuck in a read, which Qt's application object would wait for).
    ExitDeadline::arm(status);
    return status;
}
