/*
 * Tests a store that keeps recovery copies of unsaved edits, each run against real folders inside
 * a fresh temporary directory. Each test creates source files under "work/", then opens a
 * RecoveryCopyStore on a folder beside them. It drives write, read, newest, readHeader, readText,
 * remove and removeExpired, and checks the resulting file modes, folder listings and captured log
 * lines. FailingDisk stands in for the disk calls to simulate a full disk, a failed flush or a
 * silently short write. isLink uses lstat so that planted symbolic links are seen without being
 * followed.
 */
#include "files/RecoveryCopyStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The copies of unsaved edits that a termination signal leaves behind, over real folders.
class TestRecoveryCopyStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void write_thenRead_givesTheCopyBackPrivately();
    void write_replacesTheFilesEarlierCopy();
    void read_offersNoCopyWhoseFileIsGone();
    void readText_refusesATextThatDoesNotDecodeWhole_data();
    void readText_refusesATextThatDoesNotDecodeWhole();
    void newest_offersACopyCutShortAsNotWhole();
    void removeExpired_dropsOnlyOldCopiesOfGoneFiles_data();
    void removeExpired_dropsOnlyOldCopiesOfGoneFiles();
    void failedWrite_logsNoTextOfTheCopy();
    void write_countsOnlyAWholeCopy_data();
    void write_countsOnlyAWholeCopy();
    void write_ofAnotherRun_replacesNeitherCopy();
    void write_replacesALinkAtTheCopysNameWithoutFollowingIt_data();
    void write_replacesALinkAtTheCopysNameWithoutFollowingIt();
    void read_acceptsOnlyTheUsersPrivateFolderAndCopies_data();
    void read_acceptsOnlyTheUsersPrivateFolderAndCopies();
    void fifoAtACopysName_blocksNothing();
    void removeExpired_followsNoLinkedFolder();
    void defaultFolder_followsXdgStateHome_data();
    void defaultFolder_followsXdgStateHome();

private:
    QString file(const QString& name, const QByteArray& bytes = "on disk\n");
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest runs init before every test function and every data row, so each row starts in a new empty
// temporary directory, and replacing the pointer lets the previous QTemporaryDir delete its tree.
void TestRecoveryCopyStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Returns the path of a real source file under "work/"; the default bytes matter only because read
// offers no copy whose file is gone.
QString TestRecoveryCopyStore::file(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("work/") + name);
    TestSupport::writeFile(path, bytes);
    return path;
}

void TestRecoveryCopyStore::write_thenRead_givesTheCopyBackPrivately()
{
    // The folder's parent exists and is open to others, as ~/.local/state often is.
    const QString state = m_dir->filePath(QStringLiteral("state"));
    // The mode set here is 0705 (owner 0700 plus others 0005); the check below expects 0700
    // afterwards, so a write narrows a folder that already exists.
    QVERIFY(QDir().mkpath(state + QStringLiteral("/kavri/recovery")));
    QVERIFY(QFile::setPermissions(state + QStringLiteral("/kavri/recovery"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    const RecoveryCopyStore store(state + QStringLiteral("/kavri/recovery"));
    const QString path = file(QStringLiteral("notes.md"));
    // The digest holds a zero byte and a 0xff byte, and the time has 250 ms, so the round trip
    // must keep arbitrary binary and sub-second precision. The text mixes multi-byte characters, a
    // character outside the BMP, a blank line and no final newline.
    const RecoveryCopyStore::Copy copy{path, QByteArray::fromHex("00ff10"),
                                       QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250), Qt::UTC),
                                       QStringLiteral("first line\n\u00e9t\u00e9 \u2014 \U0001F600\n\nlast")};
    QVERIFY(store.write(copy));

    QCOMPARE(TestSupport::fileMode(store.folder()), 0700);
    QCOMPARE(TestSupport::fileMode(store.copyPathFor(path)), 0600);
    // QDir::Hidden also lists dot-files, so a count of exactly one rules out a leftover temporary
    // under a hidden name.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
    const std::optional<RecoveryCopyStore::Copy> back = store.read(path);
    QVERIFY(back);
    QCOMPARE(back->path, path);
    QCOMPARE(back->loadedHash, copy.loadedHash);
    QCOMPARE(back->savedAt, copy.savedAt);
    QCOMPARE(back->text, copy.text);

    // A file that was missing when its text was begun has no digest.
    const QString fresh = file(QStringLiteral("fresh.txt"));
    // A copy written with no digest must read back as nullopt, not as an empty array.
    QVERIFY(store.write({fresh, std::nullopt, copy.savedAt, QStringLiteral("new")}));
    QCOMPARE(store.read(fresh)->loadedHash, std::nullopt);

    // What the copy says of itself, read without its text.
    const std::optional<RecoveryCopyStore::Header> header = store.newest(path);
    QVERIFY(header);
    QCOMPARE(header->name, QFileInfo(store.copyPathFor(path)).fileName());
    QCOMPARE(header->path, path);
    QCOMPARE(header->savedAt, copy.savedAt);
    QCOMPARE(header->textBytes, copy.text.toUtf8().size());
    // Reading the header by the copy's file name must agree with newest.
    QCOMPARE(store.readHeader(header->name)->textBytes, header->textBytes);

    // After remove, neither read nor the file on disk still offers the copy.
    store.remove(*header);
    QVERIFY(!store.read(path));
    QVERIFY(!QFile::exists(store.copyPathFor(path)));
}

void TestRecoveryCopyStore::write_replacesTheFilesEarlierCopy()
{
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(store.write({a, QByteArray("1"), now, QStringLiteral("first")}));
    QVERIFY(store.write({b, QByteArray("1"), now, QStringLiteral("other file")}));
    QVERIFY(store.write({a, QByteArray("2"), now, QStringLiteral("second")}));
    // One copy per source file: writing "a" twice leaves two files, not three.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(store.read(a)->text, QStringLiteral("second"));
    QCOMPARE(store.read(a)->loadedHash, std::optional<QByteArray>("2"));
    QCOMPARE(store.read(b)->text, QStringLiteral("other file"));
}

void TestRecoveryCopyStore::read_offersNoCopyWhoseFileIsGone()
{
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("gone.txt"));
    QVERIFY(store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("kept")}));
    QVERIFY(QFile::remove(path));
    // The copy is hidden from read because its source file no longer exists.
    QVERIFY(!store.read(path));
    // Kept on disk all the same, until it expires.
    QVERIFY(QFile::exists(store.copyPathFor(path)));
}

// "text" holds the raw bytes after the hand-written description line; "whole" says whether
// readText must return them.
void TestRecoveryCopyStore::readText_refusesATextThatDoesNotDecodeWhole_data()
{
    QTest::addColumn<QByteArray>("text"); // after a description that carries no digest of it
    QTest::addColumn<bool>("whole");

    QTest::newRow("plain") << QByteArray("plain text\n") << true;
    QTest::newRow("whole characters") << QByteArray("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80") << true;
    // What the fuzzer found: a description line, then the first byte of a character alone.
    QTest::newRow("one lead byte alone") << QByteArray("\xee") << false;
    QTest::newRow("cut after two of three bytes") << QByteArray("text \xe2\x82") << false;
    QTest::newRow("cut after three of four bytes") << QByteArray("\xf0\x9f\x98") << false;
    // The literal is split because a hex escape is greedy: written as one literal, "\xffb" would
    // be read as a single escape.
    QTest::newRow("bad byte inside") << QByteArray("a\xff"
                                                   "b")
                                     << false;
}

// A copy without a digest of its text (an older one, or one written by hand) still tells a cut copy:
// the last bytes of a character cut off must not vanish from the text restored.
void TestRecoveryCopyStore::readText_refusesATextThatDoesNotDecodeWhole()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);

    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("notes.md"));
    // An empty copy is written first so the folder and the copy's name exist with the store's
    // modes; it is then overwritten by hand. Opening an existing file with Truncate keeps its 0600
    // mode.
    QVERIFY(store.write({path, std::nullopt, QDateTime::currentDateTimeUtc(), QString()}));
    // The description has a null loadedHash and carries no digest of the text, so only whether the
    // bytes decode as UTF-8 can reveal a cut.
    const QByteArray description = QByteArray(R"({"kavriRecoveryCopy":1,"loadedHash":null,"path":")") +
                                   path.toUtf8() + R"(","savedAt":"2026-12-01T09:30:15.250Z"})" + "\n";
    {
        QFile copy(store.copyPathFor(path));
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Checking the full byte count means a short write here cannot pass for a cut copy.
        QCOMPARE(copy.write(description + text), description.size() + text.size());
    }
    const std::optional<RecoveryCopyStore::Header> header = store.newest(path);
    QVERIFY(header);
    // With no byte count in the description, textBytes equals the raw bytes found after it.
    QCOMPARE(header->textBytes, text.size());
    const std::optional<QString> read = store.readText(*header);
    // readText must return a value exactly when the bytes decode whole, and then re-encoding must
    // reproduce them byte for byte.
    QCOMPARE(read.has_value(), whole);
    if (read)
        QCOMPARE(read->toUtf8(), text);
}

// A copy cut inside a character whose description counts the whole text: offered for what it is, never
// read in part, and kept (however old) until it is removed by name.
void TestRecoveryCopyStore::newest_offersACopyCutShortAsNotWhole()
{
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("notes.md"));
    // Each euro sign is 3 UTF-8 bytes, so the description records 6000. Dropping one byte leaves
    // 5999, which ends inside a character.
    QVERIFY(store.write(
        {path, std::nullopt, QDateTime::currentDateTimeUtc(), QStringLiteral("\u20ac").repeated(2000)}));
    QFile copy(store.copyPathFor(path));
    // QFile::resize works by name on an unopened file; the copy keeps its name and mode.
    QVERIFY(copy.resize(copy.size() - 1));

    const std::optional<RecoveryCopyStore::Header> header = store.newest(path);
    QVERIFY(header);
    QVERIFY(!header->whole);
    QCOMPARE(header->textBytes, 6000);
    QCOMPARE(store.pathOf(*header), store.copyPathFor(path));
    QVERIFY(!store.readText(*header));
    QVERIFY(!store.read(path));
    // Even a time past the expiry limit does not remove the cut copy; only remove with its header
    // deletes it.
    store.removeExpired(QDateTime::currentDateTimeUtc().addDays(RecoveryCopyStore::daysKeptWithoutFile + 1));
    QVERIFY(copy.exists());
    store.remove(*header);
    QVERIFY(!copy.exists());
}

// Ages on either side of the limit: 29 days kept, 31 dropped when the file is gone. A copy whose
// file still exists is kept even at 400 days.
void TestRecoveryCopyStore::removeExpired_dropsOnlyOldCopiesOfGoneFiles_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("kept");
    QTest::newRow("file there, old copy") << true << 400 << true;
    QTest::newRow("file gone, 29 days") << false << 29 << true;
    QTest::newRow("file gone, 31 days") << false << 31 << false;
}

void TestRecoveryCopyStore::removeExpired_dropsOnlyOldCopiesOfGoneFiles()
{
    QFETCH(bool, fileExists);
    QFETCH(int, ageDays);
    QFETCH(bool, kept);
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("a.txt"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The copy's file is created now, so its age can only come from the backdated savedAt. For
    // example, 31 gives savedAt = now − 31 days, which removeExpired(now) drops once the file is
    // gone.
    QVERIFY(store.write({path, QByteArray("1"), now.addDays(-ageDays), QStringLiteral("kept")}));
    if (!fileExists)
        QVERIFY(QFile::remove(path));
    // Something in the folder that is no copy at all is left alone while it is recent.
    const QString stray = store.folder() + QStringLiteral("/stray.copy");
    // A recent file in the folder that is not a copy must survive removeExpired.
    TestSupport::writeFile(stray, "not a copy");

    store.removeExpired(now);
    QCOMPARE(QFile::exists(store.copyPathFor(path)), kept);
    QVERIFY(QFile::exists(stray));
}

void TestRecoveryCopyStore::failedWrite_logsNoTextOfTheCopy()
{
    // The folder cannot be made: a file stands where it should be.
    const QString blocked = m_dir->filePath(QStringLiteral("state"));
    // A regular file named "state" makes creating "state/kavri/recovery" fail.
    TestSupport::writeFile(blocked, "a file, not a folder");
    const RecoveryCopyStore store(blocked + QStringLiteral("/kavri/recovery"));
    const QString path = file(QStringLiteral("secret-plans.txt"));
    // The log is captured only around the write, so the checks below see that call's messages
    // alone.
    TestSupport::captureLog();
    const bool written = store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(),
                                      QStringLiteral("the password is swordfish")});
    const QStringList log = TestSupport::capturedLog();
    TestSupport::releaseLog();
    QVERIFY(!written);
    // Exactly one message, naming the file so the failure can be traced, but carrying none of the
    // edited text.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("secret-plans.txt")), qPrintable(log.first()));
    QVERIFY(!log.first().contains(QStringLiteral("swordfish")));
}

void TestRecoveryCopyStore::defaultFolder_followsXdgStateHome_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("folder");
    QTest::newRow("set") << QByteArray("/srv/state") << QStringLiteral("/srv/state/kavri/recovery");
    QTest::newRow("unset") << QByteArray()
                           << QDir::homePath() + QStringLiteral("/.local/state/kavri/recovery");
    // Following the XDG base directory rules, a relative XDG_STATE_HOME is ignored and the home
    // default is used.
    QTest::newRow("relative, ignored")
        << QByteArray("state") << QDir::homePath() + QStringLiteral("/.local/state/kavri/recovery");
}

void TestRecoveryCopyStore::defaultFolder_followsXdgStateHome()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, folder);
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString got = RecoveryCopyStore::defaultFolder();
    // The variable is restored before comparing, because a failing QCOMPARE returns from the
    // function and would skip a later restore.
    qputenv("XDG_STATE_HOME", before);
    QCOMPARE(got, folder);
}

namespace {

// A disk that fails as a full or failing one does, or loses bytes without a word.
class FailingDisk final : public DiskCalls
{
public:
    // fullAtOnce writes nothing; fullPartWay writes half and reports ENOSPC; flushFails writes
    // everything but sync fails with EIO; bytesLostSilently writes half yet reports success.
    enum class Fault
    {
        fullAtOnce,
        fullPartWay,
        flushFails,
        bytesLostSilently,
    };
    explicit FailingDisk(Fault fault) : m_fault(fault) {}

    bool writeAll(int fd, QByteArrayView bytes) const override
    {
        switch (m_fault) {
        case Fault::fullAtOnce:
            errno = ENOSPC;
            return false;
        case Fault::fullPartWay:
            // Half of whatever buffer the store hands over reaches the file before the error, so a
            // partial temporary exists when write has to give up.
            DiskCalls::writeAll(fd, bytes.first(bytes.size() / 2));
            errno = ENOSPC;
            return false;
        case Fault::bytesLostSilently:
            // The return value is that of the half write, so the store only learns of the loss by
            // checking how much landed; the expected log reason is "short".
            return DiskCalls::writeAll(fd, bytes.first(bytes.size() / 2));
        case Fault::flushFails:
            break;
        }
        return DiskCalls::writeAll(fd, bytes);
    }
    bool sync(int fd) const override
    {
        if (m_fault != Fault::flushFails)
            return DiskCalls::sync(fd);
        errno = EIO;
        return false;
    }

private:
    Fault m_fault;
};

// lstat reports on the link itself rather than its target; a missing path gives false.
bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace
// Needed so the enum can be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(FailingDisk::Fault)

void TestRecoveryCopyStore::write_countsOnlyAWholeCopy_data()
{
    // "reason" is text the single log line must contain: the platform's strerror message for the
    // errno set, or "short" where no errno is set.
    QTest::addColumn<FailingDisk::Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full at once") << FailingDisk::Fault::fullAtOnce
                                  << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("full part way") << FailingDisk::Fault::fullPartWay
                                   << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("flush fails") << FailingDisk::Fault::flushFails
                                 << QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("bytes lost silently") << FailingDisk::Fault::bytesLostSilently << QStringLiteral("short");
}

void TestRecoveryCopyStore::write_countsOnlyAWholeCopy()
{
    QFETCH(FailingDisk::Fault, fault);
    QFETCH(QString, reason);
    const QString folder = m_dir->filePath(QStringLiteral("recovery"));
    const QString path = file(QStringLiteral("plans.txt"));
    // Backdated by a minute so the surviving copy can be told apart by savedAt.
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-60);
    // This run kept the file's edits once already; a later copy that fails must leave that one whole.
    QVERIFY(RecoveryCopyStore(folder, QStringLiteral("run"))
                .write({path, QByteArray("1"), earlier, QStringLiteral("kept before")}));
    const FailingDisk disk(fault);
    const RecoveryCopyStore store(folder, QStringLiteral("run"), disk);
    TestSupport::captureLog();
    const bool written = store.write({path, QByteArray("2"), QDateTime::currentDateTimeUtc(),
                                      QStringLiteral("the password is swordfish\n").repeated(1000)});
    const QStringList log = TestSupport::capturedLog();
    TestSupport::releaseLog();

    QVERIFY(!written);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("plans.txt")) && log.first().contains(reason),
             qPrintable(log.first()));
    QVERIFY(!log.first().contains(QStringLiteral("swordfish")));
    // Nothing half-written is left, and the earlier copy is there as it was.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(store.copyPathFor(path)).fileName()});
    const std::optional<RecoveryCopyStore::Copy> back = store.read(path);
    QVERIFY(back);
    QCOMPARE(back->text, QStringLiteral("kept before"));
    QCOMPARE(back->savedAt, earlier);
}

void TestRecoveryCopyStore::write_ofAnotherRun_replacesNeitherCopy()
{
    // Two runs of the application, each with edits of the same file, both ended by a signal.
    const QString folder = m_dir->filePath(QStringLiteral("recovery"));
    const QString path = file(QStringLiteral("shared.txt"));
    const RecoveryCopyStore first(folder, QStringLiteral("first"));
    const RecoveryCopyStore second(folder, QStringLiteral("second"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(second.write({path, QByteArray("1"), now, QStringLiteral("from the second run")}));
    // The first run writes last but with a savedAt five seconds older, so the newest is chosen by
    // savedAt, not by write order.
    QVERIFY(first.write({path, QByteArray("1"), now.addSecs(-5), QStringLiteral("from the first run")}));

    // The run name enters the copy's name, so two runs never share a file.
    QVERIFY(first.copyPathFor(path) != second.copyPathFor(path));
    QVERIFY(QFile::exists(first.copyPathFor(path)));
    QVERIFY(QFile::exists(second.copyPathFor(path)));
    // Whichever run looks, the newest is offered, whoever wrote it last.
    QCOMPARE(first.read(path)->text, QStringLiteral("from the second run"));
    QCOMPARE(second.read(path)->text, QStringLiteral("from the second run"));
    // Removing the one offered leaves the other run's.
    first.remove(*first.newest(path));
    QVERIFY(!QFile::exists(second.copyPathFor(path)));
    QCOMPARE(first.read(path)->text, QStringLiteral("from the first run"));
}

void TestRecoveryCopyStore::write_replacesALinkAtTheCopysNameWithoutFollowingIt_data()
{
    QTest::addColumn<QString>("suffix");
    // The link is planted either at the copy's final name or at the ".partial" name the test
    // expects the copy to be written under first.
    QTest::newRow("at the copy's name") << QString();
    QTest::newRow("at the name it is written under") << QStringLiteral(".partial");
}

void TestRecoveryCopyStore::write_replacesALinkAtTheCopysNameWithoutFollowingIt()
{
    QFETCH(QString, suffix);
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("a.txt"));
    const QString victim = file(QStringLiteral("victim.txt"), "not to be touched\n");
    QVERIFY(store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("first")}));
    QVERIFY(QFile::remove(store.copyPathFor(path)));
    // QFile::link makes a symbolic link pointing at the victim.
    QVERIFY(QFile::link(victim, store.copyPathFor(path) + suffix));

    QVERIFY(store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("second")}));
    // The victim keeps its bytes, and both names end up as regular files with mode 0600.
    QCOMPARE(TestSupport::readFile(victim), QByteArray("not to be touched\n"));
    QVERIFY(!isLink(store.copyPathFor(path)));
    QVERIFY(!isLink(store.copyPathFor(path) + QStringLiteral(".partial")));
    QCOMPARE(TestSupport::fileMode(store.copyPathFor(path)), 0600);
    QCOMPARE(store.read(path)->text, QStringLiteral("second"));
}

// Each row makes one change after a good copy exists; read through a fresh store must then offer
// nothing.
void TestRecoveryCopyStore::read_acceptsOnlyTheUsersPrivateFolderAndCopies_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("folder is a link") << QStringLiteral("folder link");
    QTest::newRow("folder open to others") << QStringLiteral("folder 0755");
    QTest::newRow("folder of another user") << QStringLiteral("folder owner");
    QTest::newRow("copy readable by others") << QStringLiteral("copy 0644");
    QTest::newRow("copy of another user") << QStringLiteral("copy owner");
    QTest::newRow("copy is a link") << QStringLiteral("copy link");
}

void TestRecoveryCopyStore::read_acceptsOnlyTheUsersPrivateFolderAndCopies()
{
    QFETCH(QString, change);
    // Only root may chown to another user, so the two owner rows are skipped for anyone else.
    if (change.endsWith(QStringLiteral("owner")) && ::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    const QString real = m_dir->filePath(QStringLiteral("real"));
    const RecoveryCopyStore made(real);
    const QString path = file(QStringLiteral("a.txt"));
    QVERIFY(made.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("kept")}));
    QVERIFY(made.read(path));
    // encodeName converts to the local 8-bit file name form that the POSIX calls below take.
    const QByteArray copy = QFile::encodeName(made.copyPathFor(path));
    const QByteArray folder = QFile::encodeName(real);
    QString looked = real;
    if (change == QStringLiteral("folder link")) {
        looked = m_dir->filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(real, looked));
    } else if (change == QStringLiteral("folder 0755")) {
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
    } else if (change == QStringLiteral("folder owner")) {
        QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
    } else if (change == QStringLiteral("copy 0644")) {
        QCOMPARE(::chmod(copy.constData(), 0644), 0);
    } else if (change == QStringLiteral("copy owner")) {
        QCOMPARE(::chown(copy.constData(), 65534, 65534), 0);
    } else if (change == QStringLiteral("copy link")) {
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.copy"));
        // The copy's bytes stay intact, only moved behind a link, so the refusal rests on the link
        // alone.
        QVERIFY(QFile::rename(made.copyPathFor(path), elsewhere));
        QVERIFY(QFile::link(elsewhere, made.copyPathFor(path)));
    }
    // For the folder-link row the store is opened at the link itself, not at the real folder.
    const RecoveryCopyStore store(looked);
    QVERIFY(!store.read(path));
}

void TestRecoveryCopyStore::fifoAtACopysName_blocksNothing()
{
    const RecoveryCopyStore store(m_dir->filePath(QStringLiteral("recovery")));
    const QString path = file(QStringLiteral("a.txt"));
    QVERIFY(store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("first")}));
    QVERIFY(QFile::remove(store.copyPathFor(path)));
    // A FIFO at the copy's name: reading, expiring and writing must each return without waiting
    // for a writer.
    QCOMPARE(::mkfifo(QFile::encodeName(store.copyPathFor(path)).constData(), 0600), 0);
    // Nobody writes into the pipe: opening it for reading would wait for ever.
    QVERIFY(!store.read(path));
    store.removeExpired(QDateTime::currentDateTimeUtc().addDays(400));
    // Writing still succeeds, and the copy read afterwards is the new text, so the FIFO no longer
    // stands at the copy's name.
    QVERIFY(store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("second")}));
    QCOMPARE(store.read(path)->text, QStringLiteral("second"));
}

void TestRecoveryCopyStore::removeExpired_followsNoLinkedFolder()
{
    // The folder was replaced by a link to a folder of someone's copies of files long gone.
    const QString target = m_dir->filePath(QStringLiteral("target"));
    const RecoveryCopyStore elsewhere(target);
    const QString path = file(QStringLiteral("gone.txt"));
    // A copy 400 days old whose file is removed below would be expired if the linked folder were
    // followed.
    QVERIFY(elsewhere.write(
        {path, QByteArray("1"), QDateTime::currentDateTimeUtc().addDays(-400), QStringLiteral("old")}));
    QVERIFY(QFile::remove(path));
    const QString linked = m_dir->filePath(QStringLiteral("recovery"));
    QVERIFY(QFile::link(target, linked));

    RecoveryCopyStore(linked).removeExpired(QDateTime::currentDateTimeUtc());
    QVERIFY(QFile::exists(elsewhere.copyPathFor(path)));
    // Nor is anything written through it.
    const QString other = file(QStringLiteral("b.txt"));
    QVERIFY(!RecoveryCopyStore(linked).write(
        {other, QByteArray("1"), QDateTime::currentDateTimeUtc(), QStringLiteral("new")}));
    // The target still holds only its old copy: nothing was added or removed through the link.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Runs the test class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRecoveryCopyStore)
#include "tst_recoverycopystore.moc"
