#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Text from the engine and from transcript files must be valid UTF-8; anything else is refused rather
// than silently repaired (QString::fromUtf8 would replace bad bytes and hide the fault).
namespace StrictUtf8 {

// True when every byte belongs to a complete, well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut off at the end). Needs no more memory than a
// small fixed buffer, whatever the size of the text.
bool isValid(QByteArrayView bytes);

// The decoded text, or nullopt when the bytes are not valid UTF-8.
std::optional<QString> decode(QByteArrayView bytes);

} // namespace StrictUtf8
