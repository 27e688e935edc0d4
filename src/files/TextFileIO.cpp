#include "files/TextFileIO.h"

#include "engine/StrictUtf8.h"
#include "files/TextFileWriter.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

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
    auto digest = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    digest->addData(*bytes);
    load.hash = digest->result();
    load.bytes = LoadedBytes::of(*bytes, std::move(digest));
    load.codec = TextFileCodec::detect(*bytes);
    load.status = load.codec.decode(*bytes, &load.text) ? EditableLoad::Status::loaded
                                                        : EditableLoad::Status::unreadable;
    if (load.status != EditableLoad::Status::loaded)
        load.text.clear();
    load.lineCount = lineCountOf(load.text);
    load.longestLine = longestLineOf(load.text);
    return load;
}

qsizetype longestLineOf(QStringView text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        longest = std::max(longest, (end < 0 ? text.size() : end) - start);
        if (end < 0)
            return longest;
        start = end + 1;
    }
}

namespace {

// The growth of a file whose old bytes end in `lastOld`, when `added` reads on its own as it would in
// the whole.
std::optional<Growth> growthOf(QByteArray added, char lastOld, const TextFileCodec& codec)
{
    // A decoder drops a mark at the start of what it is given, which in the whole is a character.
    if (added.isEmpty() || lastOld == '\r' || added.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // The mark, if any, stood at the start of the old bytes.
    TextFileCodec tailCodec = codec;
    tailCodec.hasByteOrderMark = false;
    Growth growth;
    if (!tailCodec.decode(added, &growth.tail))
        return std::nullopt;
    growth.added = std::move(added);
    return growth;
}

} // namespace

LoadedBytes LoadedBytes::of(QByteArrayView bytes, std::shared_ptr<QCryptographicHash> sofar)
{
    LoadedBytes loaded;
    loaded.size = bytes.size();
    loaded.head = bytes.first(std::min(bytes.size(), sampleLength)).toByteArray();
    loaded.tail = bytes.last(std::min(bytes.size(), sampleLength)).toByteArray();
    loaded.digest = std::move(sofar);
    return loaded;
}

QByteArray LoadedBytes::hash() const
{
    return digest ? digest->result() : QByteArray();
}

std::optional<Growth> readGrowth(const QString& path, qint64 loadedSize, const QByteArray& loadedHash,
                                 const TextFileCodec& codec)
{
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen() || loadedSize <= 0 || file.size() <= loadedSize || file.size() > editableLimit)
        return std::nullopt;
    // One pass: the old bytes are digested twice (alone, and as the start of the whole), the new ones
    // once and kept.
    auto whole = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    QCryptographicHash old(QCryptographicHash::Sha256);
    QByteArray added;
    QByteArray head;
    QByteArray last;
    char lastOld = 0;
    qint64 done = 0;
    while (true) {
        const std::optional<QByteArray> chunk =
            file.read(std::min<qint64>(qint64(1) << 20, editableLimit + 1 - done));
        if (!chunk)
            return std::nullopt;
        if (chunk->isEmpty())
            break;
        whole->addData(*chunk);
        const qint64 inOld = std::clamp<qint64>(loadedSize - done, 0, chunk->size());
        if (inOld > 0) {
            old.addData(QByteArrayView(*chunk).first(inOld));
            lastOld = chunk->at(inOld - 1);
        }
        added.append(QByteArrayView(*chunk).sliced(inOld));
        if (head.size() < LoadedBytes::sampleLength)
            head.append(QByteArrayView(*chunk).first(
                std::min(chunk->size(), LoadedBytes::sampleLength - head.size())));
        last = (last + *chunk).right(LoadedBytes::sampleLength);
        done += chunk->size();
        if (done > editableLimit)
            return std::nullopt;
    }
    if (done <= loadedSize || old.result() != loadedHash)
        return std::nullopt;
    std::optional<Growth> growth = growthOf(std::move(added), lastOld, codec);
    if (!growth)
        return std::nullopt;
    growth->bytes = LoadedBytes{done, std::move(head), std::move(last), std::move(whole)};
    growth->byteCount = done;
    return growth;
}

std::optional<Growth> readGrowth(const QString& path, const LoadedBytes& loaded, const TextFileCodec& codec)
{
    const qsizetype sample = LoadedBytes::sampleLength;
    // Kept as `of` keeps them, or the check below would stand on nothing.
    if (loaded.size <= 0 || loaded.head.size() != std::min<qint64>(loaded.size, sample) ||
        loaded.tail.size() != loaded.head.size())
        return std::nullopt;
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen() || file.size() <= loaded.size || file.size() > editableLimit)
        return std::nullopt;
    const int fd = file.descriptor();
    // The start of the file, then from the last bytes loaded to the end: a file cut and written again
    // (or rewritten whole) shows at one end or the other.
    const std::optional<QByteArray> head = file.read(loaded.head.size());
    if (!head || *head != loaded.head)
        return std::nullopt;
    const qint64 from = loaded.size - loaded.tail.size();
    if (::lseek(fd, off_t(from), SEEK_SET) != off_t(from))
        return std::nullopt;
    // One byte past the limit tells a file that grew past it since it was opened.
    const std::optional<QByteArray> rest = file.read(editableLimit + 1 - from);
    if (!rest || from + rest->size() > editableLimit || !rest->startsWith(loaded.tail))
        return std::nullopt;
    std::optional<Growth> growth = growthOf(rest->sliced(loaded.tail.size()), loaded.tail.back(), codec);
    if (!growth)
        return std::nullopt;
    growth->byteCount = from + rest->size();
    growth->bytes.size = growth->byteCount;
    growth->bytes.head = (loaded.head + growth->added).left(sample);
    growth->bytes.tail = rest->right(sample);
    return growth;
}

void grow(LoadedBytes& loaded, const Growth& growth)
{
    if (growth.bytes.digest) {
        loaded = growth.bytes;
        return;
    }
    if (loaded.digest)
        loaded.digest->addData(growth.added);
    loaded.size = growth.bytes.size;
    loaded.head = growth.bytes.head;
    loaded.tail = growth.bytes.tail;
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
