#include "components/FileNameElision.h"

#include <QFontMetrics>

namespace FileNameElision {

namespace {

// Longer than this after its dot, the end of a name is no extension but part of the name.
constexpr qsizetype longestExtension = 12;

} // namespace

QString elided(const QFontMetrics& metrics, const QString& name, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".bashrc") starts a name, not an extension.
    if (dot <= 0 || name.size() - dot > longestExtension + 1)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString extension = name.sliced(dot);
    const int stemRoom = width - metrics.horizontalAdvance(extension);
    const QString stem = metrics.elidedText(name.first(dot), Qt::ElideMiddle, stemRoom);
    if (stem.isEmpty())
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    return stem + extension;
}

} // namespace FileNameElision
