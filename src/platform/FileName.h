#pragma once

#include <QString>
#include <QStringView>

// File names as the disk spells them. A name is bytes; most are UTF-8, but a name written by another
// system or a prank may hold bytes that are not, and Qt decodes those to U+FFFD, the same character a
// real name can hold: `twin\xfe.txt` and `twin\uFFFD.txt` would come out as one name and both open the
// second file. Here each byte that does not decode becomes a lone surrogate (U+DC80 + the byte), which
// no valid UTF-8 can produce, so the mark travels with the path wherever it goes. Qt draws a lone
// surrogate as U+FFFD and spells it "?" in UTF-8, so a marked name still shows and travels as before.
//
// What it must never do: give a name that did not decode the spelling of a real name. Such a path is
// for showing only; whatever opens or writes files refuses it (see didNotDecode).
namespace FileName {

// The name `raw` (as read from a folder listing), decoded as UTF-8 with every undecodable byte marked.
QString decode(const char* raw);
// Whether `path` holds a name that did not decode (any lone surrogate): it names no file we can reach.
bool didNotDecode(QStringView path);

} // namespace FileName
