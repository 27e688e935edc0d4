#pragma once

#include <QString>

class QFontMetrics;

// Shortens a file name to a width the way a user still recognises it: the middle gives way to an
// ellipsis, and the extension, which says what the file is, stays whole as long as it fits at all.
namespace FileNameElision {

QString elided(const QFontMetrics& metrics, const QString& name, int width);

} // namespace FileNameElision
