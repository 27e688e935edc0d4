// Fuzz harness for reading the copies of unsaved edits back: any bytes in a copy's file must give a copy
// or nothing without crashing, and a copy given must be the one asked for, with the text that follows
// its description; a copy written from any text must read back whole. A broken rule aborts.
//
// "@PATH@" in the input stands for the path of the file the copy is asked for (a file that exists), so
// that the fuzzer can reach past the check that the copy is the one asked for.

#include "files/RecoveryCopyStore.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Place
{
    QTemporaryDir dir;
    QString file;
    RecoveryCopyStore store{dir.filePath(QStringLiteral("recovery"))};

    Place() : file(dir.filePath(QStringLiteral("notes.md")))
    {
        QFile f(file);
        check(f.open(QIODevice::WriteOnly) && f.write("on disk\n") == 8);
        f.close();
        // The folder is made by the first write.
        check(store.write({file, std::nullopt, QDateTime::currentDateTimeUtc(), QString()}));
    }
};

Place& place()
{
    static Place p;
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Place& p = place();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The path of a temporary folder: nothing in it needs escaping in JSON.
    const QByteArray bytes = QByteArray(input).replace("@PATH@", p.file.toUtf8());

    const QString copyFile = p.store.copyPathFor(p.file);
    {
        QFile f(copyFile);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    const std::optional<RecoveryCopyStore::Copy> copy = p.store.read(p.file);
    if (copy) {
        check(copy->path == p.file);
        check(copy->savedAt.isValid());
        const qsizetype lineEnd = bytes.indexOf('\n');
        check(lineEnd >= 0 && copy->text == QString::fromUtf8(bytes.mid(lineEnd + 1)));
    }
    // However old, a copy offered for a file that exists is kept.
    p.store.removeExpired(
        QDateTime::currentDateTimeUtc().addDays(RecoveryCopyStore::daysKeptWithoutFile + 1));
    if (copy)
        check(QFile::exists(copyFile));

    // Any text, with any digest, written and read back.
    const RecoveryCopyStore::Copy written{
        p.file, size % 2 ? std::optional<QByteArray>(input.left(32)) : std::nullopt,
        QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, int(size % 1000)), Qt::UTC), QString::fromUtf8(input)};
    check(p.store.write(written));
    const std::optional<RecoveryCopyStore::Copy> back = p.store.read(p.file);
    check(back && back->path == written.path && back->loadedHash == written.loadedHash &&
          back->savedAt == written.savedAt && back->text == written.text);
    return 0;
}
