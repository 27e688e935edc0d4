#include "files/TextFileIO.h"

#include "engine/StrictUtf8.h"
#include "files/RegularFile.h"
#include "files/TextFileWriter.h"

#include <QFile>
#include <QFileInfo>

namespace TextFileIO {

EditableLoad readEditable(const QString& path)
{
    EditableLoad load;
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        load.status = file.refusal() == RegularFile::Refusal::missing ? EditableLoad::Status::missing
                                                                      : EditableLoad::Status::unreadable;
        return load;
    }
    // One byte past the limit tells a file that grew past it since it was opened.
    const std::optional<QByteArray> bytes =
        file.size() > editableLimit ? std::nullopt : file.read(editableLimit + 1);
    if (!bytes || bytes->size() > editableLimit) {
        load.status = EditableLoad::Status::unreadable;
        return load;
    }
    load.hash = TextFileWriter::contentHash(*bytes);
    load.codec = TextFileCodec::detect(*bytes);
    load.status = load.codec.decode(*bytes, &load.text) ? EditableLoad::Status::loaded
                                                        : EditableLoad::Status::unreadable;
    if (load.status != EditableLoad::Status::loaded)
        load.text.clear();
    load.lineCount = lineCountOf(load.text);
    return load;
}

qsizetype utf8BoundaryBefore(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    // Step back over at most three continuation bytes to the start of the last sequence.
    qsizetype start = size;
    for (int back = 0; back < 4 && start > 0; ++back) {
        const auto byte = uchar(bytes.at(start - 1));
        --start;
        if ((byte & 0xC0) != 0x80)
            break;
    }
    if (start == size)
        return size;
    const auto lead = uchar(bytes.at(start));
    const int length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 1;
    return start + length <= size ? size : start;
}

CappedRead readCapped(const QString& path, qint64 cap)
{
    CappedRead result;
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen())
        return result;
    result.fileSize = file.size();
    std::optional<QByteArray> bytes = file.read(cap);
    if (!bytes)
        return result;
    // A file that grew since it was opened: anything still unread counts as cut off.
    const bool grew = bytes->size() == cap && !file.read(1).value_or(QByteArray()).isEmpty();
    result.truncated = result.fileSize > bytes->size() || grew;
    if (result.truncated)
        bytes->truncate(utf8BoundaryBefore(*bytes));
    result.shownBytes = bytes->size();
    if (std::optional<QString> text = StrictUtf8::decode(*bytes))
        result.text = std::move(*text);
    return result;
}

} // namespace TextFileIO
