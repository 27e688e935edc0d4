#include "FileSystemUser.h"
#include "FullDisk.h"
#include "files/MarkdownFileMetadata.h"
#include "files/TextFileWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

// The atomic save over real files: what it refuses, where it falls back to writing in place, and
// what it says when it fails.
class TestTextFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void save_keepsPermissionsAndWritesThroughLink();
    void save_refusesChangedOrNeverLoadedFile_data();
    void save_refusesChangedOrNeverLoadedFile();
    void save_deletedFileIsWrittenAgainOnlyWhenTold();
    void save_reportsWriteError();
    void save_wherePermissionsOrLinksStandInTheWay_data();
    void save_wherePermissionsOrLinksStandInTheWay();
    void save_fullDiskSaysSo();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QVERIFY(TestSupport::writeFile(path(name), bytes));
    }
    QByteArray read(const QString& name) const { return TestSupport::readFile(path(name)); }
    TextFileWriter::LoadedFile loaded(const QString& name, const QByteArray& bytes) const
    {
        return {MarkdownFileMetadata::read(path(name)), TextFileWriter::contentHash(bytes)};
    }

    static ino_t inodeOf(const QString& file)
    {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

using Status = TextFileWriter::SaveOutcome::Status;
Q_DECLARE_METATYPE(TextFileWriter::SaveOutcome::Status)

void TestTextFileWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Open to the unprivileged user of the permission cases.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
}

void TestTextFileWriter::save_keepsPermissionsAndWritesThroughLink()
{
    write(QStringLiteral("script.sh"), "echo 1\n");
    const QString target = path(QStringLiteral("script.sh"));
    QVERIFY(QFile::setPermissions(target,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(target, path(QStringLiteral("link.sh"))));
    const QString link = path(QStringLiteral("link.sh"));

    const auto outcome =
        TextFileWriter::save(link, "echo 2\n", loaded(QStringLiteral("link.sh"), "echo 1\n"));
    QCOMPARE(outcome.status, Status::written);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(read(QStringLiteral("script.sh")), QByteArray("echo 2\n"));
    const QFile::Permissions posix = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(target).permissions() & posix,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    QCOMPARE(outcome.metadata, MarkdownFileMetadata::read(link));
    QCOMPARE(outcome.hash, TextFileWriter::contentHash("echo 2\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTextFileWriter::save_refusesChangedOrNeverLoadedFile_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // what another program left there after the load of "one!"
    QTest::addColumn<bool>("keepTime");
    QTest::addColumn<bool>("neverLoaded");
    QTest::addColumn<Status>("status");

    QTest::newRow("rewritten") << QByteArray("two, longer") << false << false << Status::changedOnDisk;
    QTest::newRow("same size and time kept") << QByteArray("two!") << true << false << Status::changedOnDisk;
    QTest::newRow("touched only") << QByteArray("one!") << false << false << Status::written;
    QTest::newRow("never loaded") << QByteArray("one!") << true << true << Status::changedOnDisk;
}

void TestTextFileWriter::save_refusesChangedOrNeverLoadedFile()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, keepTime);
    QFETCH(bool, neverLoaded);
    QFETCH(Status, status);

    const QString name = QStringLiteral("a.txt");
    write(name, "one!");
    // A time well in the past, so that a rewrite in the same instant still moves it unless kept.
    struct utimbuf past
    {
        1'600'000'000, 1'600'000'000
    };
    QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);
    const TextFileWriter::LoadedFile before = loaded(name, "one!");
    write(name, onDisk);
    if (keepTime)
        QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);

    const auto outcome =
        TextFileWriter::save(path(name), "mine", neverLoaded ? std::nullopt : std::optional(before));
    QCOMPARE(outcome.status, status);
    QCOMPARE(read(name), status == Status::written ? QByteArray("mine") : onDisk);

    // Told to, it writes over whatever is there.
    QCOMPARE(TextFileWriter::save(path(name), "mine", before, TextFileWriter::Mode::overwrite).status,
             Status::written);
    QCOMPARE(read(name), QByteArray("mine"));
}

void TestTextFileWriter::save_deletedFileIsWrittenAgainOnlyWhenTold()
{
    const QString name = QStringLiteral("sub/deeper/a.txt");
    write(name, "one");
    const TextFileWriter::LoadedFile before = loaded(name, "one");
    QVERIFY(QDir(path(QStringLiteral("sub"))).removeRecursively());

    QCOMPARE(TextFileWriter::save(path(name), "mine", before).status, Status::deletedOnDisk);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("sub"))));

    QCOMPARE(TextFileWriter::save(path(name), "mine", before, TextFileWriter::Mode::overwrite).status,
             Status::written);
    QCOMPARE(read(name), QByteArray("mine"));

    // A file found missing at load is created by the save, but not over one made meanwhile.
    const TextFileWriter::LoadedFile missing{MarkdownFileMetadata::read(path(QStringLiteral("new.txt"))),
                                             std::nullopt};
    QCOMPARE(TextFileWriter::save(path(QStringLiteral("new.txt")), "fresh", missing).status, Status::written);
    QCOMPARE(read(QStringLiteral("new.txt")), QByteArray("fresh"));
    QCOMPARE(TextFileWriter::save(path(QStringLiteral("new.txt")), "again", missing).status,
             Status::changedOnDisk);
}

void TestTextFileWriter::save_reportsWriteError()
{
    // A folder that is really a file cannot take the file (this holds even for root).
    write(QStringLiteral("plain"), "x");
    const QString file = path(QStringLiteral("plain/a.txt"));
    const auto outcome = TextFileWriter::save(
        file, "two", TextFileWriter::LoadedFile{MarkdownFileMetadata::read(file), std::nullopt});
    QCOMPARE(outcome.status, Status::failed);
    QVERIFY(outcome.error.description().startsWith(QStringLiteral("Cannot save a.txt: ")));
    QCOMPARE(read(QStringLiteral("plain")), QByteArray("x"));
}

void TestTextFileWriter::save_wherePermissionsOrLinksStandInTheWay_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("writable file, read-only folder") << 0666 << 0555 << false << Status::written << QString();
    QTest::newRow("read-only file") << 0644 << 0777 << false << Status::failed
                                    << QStringLiteral("a-rather-long-file-name.txt is not writable");
    QTest::newRow("second name by hard link") << 0666 << 0777 << true << Status::written << QString();
}

void TestTextFileWriter::save_wherePermissionsOrLinksStandInTheWay()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, hardLink);
    QFETCH(Status, status);
    QFETCH(QString, message);

    const QString name = QStringLiteral("f/a-rather-long-file-name.txt");
    write(name, "old text");
    const QString file = path(name);
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(path(QStringLiteral("f/b.txt"))).constData()) == 0);
    const ino_t inode = inodeOf(file);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), mode_t(folderMode)) == 0);
    const TextFileWriter::LoadedFile before = loaded(name, "old text");

    TextFileWriter::SaveOutcome outcome;
    {
        FileSystemUser nobody;
        outcome = TextFileWriter::save(file, "new, longer text", before);
    }
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), 0777) == 0);
    QCOMPARE(outcome.status, status);
    if (status == Status::written) {
        QCOMPARE(read(name), QByteArray("new, longer text"));
        if (hardLink) {
            QCOMPARE(read(QStringLiteral("f/b.txt")), QByteArray("new, longer text"));
            QCOMPARE(inodeOf(file), inode);
        }
    } else {
        QCOMPARE(outcome.error.description(), message);
        QCOMPARE(read(name), QByteArray("old text"));
    }
}

void TestTextFileWriter::save_fullDiskSaysSo()
{
    if (!fullDiskDevice())
        QSKIP("no full-disk device here");
    const auto outcome = TextFileWriter::save(QString::fromLatin1(fullDiskDevice()), "text", std::nullopt,
                                              TextFileWriter::Mode::overwrite);
    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(outcome.error.kind, TextFileWriter::WriteError::Kind::noSpace);
    QCOMPARE(outcome.error.description(), QStringLiteral("Not enough disk space"));
}

QTEST_GUILESS_MAIN(TestTextFileWriter)
#include "tst_textfilewriter.moc"
