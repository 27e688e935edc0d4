/*
 * Null data and data with no formats are both rejected.
 */
#include "components/ClipboardData.h"

#include <QMimeData>

namespace ClipboardData {

bool isInsertable(const QMimeData* source)
{
    return source && !source->formats().isEmpty();
}

} // namespace ClipboardData
