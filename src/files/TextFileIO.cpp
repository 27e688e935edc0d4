#include "files/TextFileIO.h"

#include "engine/StrictUtf8.h"
#include "files/TextFileWriter.h"

#include <QFile>
#include <QFileInfo>

namespace TextFileIO {

EditableLoad readEditable(const QString& path)
{
    EditableLoad load;
    QFile file(path);
    if (!file.exists()) {
        load.status = EditableLoad::Status::missing;
        return load;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        load.status = EditableLoad::Status::unreadable;
        return load;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        load.status = EditableLoad::Status::unreadable;
        return load;
    }
    load.hash = TextFileWriter::contentHash(bytes);
    load.codec = TextFileCodec::detect(bytes);
    load.status = load.codec.decode(bytes, &load.text) ? EditableLoad::Status::loaded : EditableLoad::Status::unreadable;
    if (load.status != EditableLoad::Status::loaded)
        load.text.clear();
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
    const int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    return start + length <= size ? size : start;
}

CappedRead readCapped(const QString& path, qint64 cap)
{
    CappedRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.fileSize = file.size();
    QByteArray bytes = file.read(cap);
    if (file.error() != QFileDevice::NoError)
        return result;
    // A file that grew or is not a regular file: anything still unread counts as cut off.
    result.truncated = result.fileSize > bytes.size() || (bytes.size() == cap && !file.atEnd());
    if (result.truncated)
        bytes.truncate(utf8BoundaryBefore(bytes));
    result.shownBytes = bytes.size();
    if (std::optional<QString> text = StrictUtf8::decode(bytes))
        result.text = std::move(*text);
    return result;
}

} // namespace TextFileIO
