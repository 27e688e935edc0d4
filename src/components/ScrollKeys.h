#pragma once

#include <Qt>

namespace ScrollKeys {

// The keys that move a page up or down: a text inside the page or a sideways strip leaves them to the
// page around it.
inline bool movesVertically(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace ScrollKeys
