/*
 * Puts the text on the application's clipboard. Returns rejected only when no clipboard object
 * exists, otherwise nothing.
 */
#include "transcript/PasteboardCopy.h"

#include <QClipboard>
#include <QGuiApplication>

namespace PasteboardCopy {

std::optional<Error> copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return Error::rejected;
    clipboard->setText(text, QClipboard::Clipboard);
    return std::nullopt;
}

} // namespace PasteboardCopy
