#include "preview/media/MediaViews.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace {

std::atomic<MediaViews*> provided{nullptr};

} // namespace

void MediaViews::provide(MediaViews* views)
{
    provided.store(views);
}

MediaViews* MediaViews::get()
{
    if (MediaViews* views = provided.load())
        return views;
    static std::once_flag loading;
    std::call_once(loading, [] {
        // Installed at a fixed place relative to the executable, in the build folder as on the system.
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral(KAVRI_MEDIA_MODULE_FROM_BINDIR));
        // Loading it runs its initialiser, which provides the views; it stays loaded for good. Every
        // symbol is bound now, so a module that does not fit this executable fails here, not mid-view.
        if (!dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            kavriLog(QStringLiteral("[MediaViews] could not load %1: %2")
                         .arg(path, QString::fromLocal8Bit(dlerror())));
        else if (!provided.load())
            kavriLog(QStringLiteral("[MediaViews] %1 provides no views").arg(path));
    });
    return provided.load();
}
