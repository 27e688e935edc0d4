/*
 * Shared helpers for the gallery sheets. Two file-scope strings, set by setOutputFolder and
 * setSuffix, name the file that save writes, so both must be set before any sheet that calls save
 * runs. save renders a widget over the app background into a PNG and prints the file's path.
 * sheets() is the list that the static Sheet objects fill, and the other helpers send hover
 * events, write files and find a preview's editable view.
 */
#include "Gallery.h"

#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "theme/AppPalette.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <cstdio>

namespace Gallery {
namespace {
QString outDir;
QString currentSuffix;
} // namespace

void setOutputFolder(const QString& folder)
{
    outDir = folder;
    QDir().mkpath(outDir);
}

void setSuffix(const QString& suffix)
{
    currentSuffix = suffix;
}

void save(QWidget* w, const QString& name, qreal dpr)
{
    QApplication::processEvents();
    // The size is in device pixels: a 600 by 400 widget at 1.5 gives a 900 by 600 image. The ratio
    // set next keeps render() drawing in widget units.
    QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(AppPalette::background().resolve(w));
    w->render(&image);
    const QString path = QDir(outDir).filePath(name + currentSuffix + QStringLiteral(".png"));
    image.save(path);
    std::printf("%s\n", qPrintable(path));
}

void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
}

std::vector<std::function<void()>>& sheets()
{
    // The list is a function-local static, so Sheet objects built during static initialisation of
    // other files find it built, whatever order those files initialise in.
    static std::vector<std::function<void()>> all;
    return all;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

EditableTextFilePreview* editableOf(FilePreview& pane)
{
    return pane.preview() ? qobject_cast<EditableTextFilePreview*>(pane.preview()->content()) : nullptr;
}

} // namespace Gallery
