#include "files/TextFileIO.h"

#include "engine/StrictUtf8.h"
#include "files/TextFileWriter.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

std::optional<Growth> readGrowth(const QString& path, qint64 loadedSize, const QByteArray& loadedHash,
                                 const TextFileCodec& codec)
{
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen() || loadedSize <= 0 || file.size() <= loadedSize || file.size() > editableLimit)
        return std::nullopt;
    // One pass: the old bytes are digested twice (alone, and as the start of the whole), the new ones
    // once and kept.
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash old(QCryptographicHash::Sha256);
    QByteArray added;
    char lastOld = 0;
    qint64 done = 0;
    while (true) {
        const std::optional<QByteArray> chunk =
            file.read(std::min<qint64>(qint64(1) << 20, editableLimit + 1 - done));
        if (!chunk)
            return std::nullopt;
        if (chunk->isEmpty())
            break;
        whole.addData(*chunk);
        const qint64 inOld = std::clamp<qint64>(loadedSize - done, 0, chunk->size());
        if (inOld > 0) {
            old.addData(QByteArrayView(*chunk).first(inOld));
            lastOld = chunk->at(inOld - 1);
        }
        added.append(QByteArrayView(*chunk).sliced(inOld));
        done += chunk->size();
        if (done > editableLimit)
            return std::nullopt;
    }
    // A decoder drops a mark at the start of what it is given, which in the whole is a character.
    if (done <= loadedSize || lastOld == '\r' || added.startsWith("\xEF\xBB\xBF") ||
        old.result() != loadedHash)
        return std::nullopt;
    // The mark, if any, stood at the start of the old bytes.
    TextFileCodec tailCodec = codec;
    tailCodec.hasByteOrderMark = false;
    Growth growth;
    if (!tailCodec.decode(added, &growth.tail))
        return std::nullopt;
    growth.hash = whole.result();
    growth.byteCount = done;
    return growth;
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
