#include "files/FolderListing.h"
#include "files/TextFileIO.h"
#include "files/TextFileWriter.h"
#include "platform/FileName.h"
#include "platform/RegularFile.h"
#include "platform/StandardPath.h"
#include "stores/FileSystemNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RegularFile::Refusal)

// The hostile things a workspace can hold, each made here: a pipe named like a text file, a link to
// an endless device, a sparse giant, links that lead nowhere or in a circle, a name that is not
// UTF-8. None may block a read, grow memory without bound or be mistaken for a missing file.
class TestRegularFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QByteArray dir = QFile::encodeName(m_dir->path());
        QVERIFY(::mkfifo(dir + "/pipe.txt", 0600) == 0);
        QVERIFY(::symlink("/dev/zero", dir + "/zero.txt") == 0);
        QVERIFY(::symlink(dir + "/pipe.txt", dir + "/to-pipe.txt") == 0);
        QVERIFY(::symlink(dir + "/gone.txt", dir + "/broken.txt") == 0);
        QVERIFY(::symlink(dir + "/loop-b.txt", dir + "/loop-a.txt") == 0);
        QVERIFY(::symlink(dir + "/loop-a.txt", dir + "/loop-b.txt") == 0);
        QVERIFY(::symlink("self.txt", dir + "/self.txt") == 0);
        QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("folder.txt"))));
        write("plain.txt", "hello\n");
        QVERIFY(::symlink(dir + "/plain.txt", dir + "/to-plain.txt") == 0);
        write("caf\xE9.txt", "valid text\n");
        QVERIFY(createSparse(dir + "/sparse.txt"));
    }

    void inspect_namesWhatIsThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<RegularFile::Refusal>("refusal");
        QTest::addColumn<qint64>("size");
        using R = RegularFile::Refusal;
        QTest::newRow("regular file") << QStringLiteral("plain.txt") << R::none << qint64(6);
        QTest::newRow("link to a regular file") << QStringLiteral("to-plain.txt") << R::none << qint64(6);
        QTest::newRow("sparse 2 GB") << QStringLiteral("sparse.txt") << R::none << (qint64(2) << 30);
        QTest::newRow("pipe") << QStringLiteral("pipe.txt") << R::notRegularFile << qint64(0);
        QTest::newRow("link to a pipe") << QStringLiteral("to-pipe.txt") << R::notRegularFile << qint64(0);
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero.txt") << R::notRegularFile << qint64(0);
        QTest::newRow("folder") << QStringLiteral("folder.txt") << R::notRegularFile << qint64(0);
        QTest::newRow("broken link") << QStringLiteral("broken.txt") << R::brokenLink << qint64(0);
        QTest::newRow("two links in a circle") << QStringLiteral("loop-a.txt") << R::linkLoop << qint64(0);
        QTest::newRow("link to itself") << QStringLiteral("self.txt") << R::linkLoop << qint64(0);
        QTest::newRow("missing") << QStringLiteral("none.txt") << R::missing << qint64(0);
        // How the tree spells a name holding the byte 0xE9: Qt decodes it to U+FFFD.
        QTest::newRow("name not UTF-8") << QFile::decodeName("caf\xE9.txt") << R::nameNotUtf8 << qint64(0);
    }

    void inspect_namesWhatIsThere()
    {
        QFETCH(QString, name);
        QFETCH(RegularFile::Refusal, refusal);
        QFETCH(qint64, size);
        const RegularFile::Status status = RegularFile::inspect(m_dir->filePath(name));
        QCOMPARE(status.refusal, refusal);
        QCOMPARE(status.size, size);
        // Opening agrees, and only a regular file ever yields a descriptor.
        const RegularFile file = RegularFile::open(m_dir->filePath(name));
        QCOMPARE(file.refusal(), refusal);
        QCOMPARE(file.isOpen(), refusal == RegularFile::Refusal::none);
        QCOMPARE(file.size(), size);
    }

    void unavailableText_onlyForWhatNoViewCanShow_data()
    {
        QTest::addColumn<RegularFile::Refusal>("refusal");
        QTest::addColumn<QString>("text");
        using R = RegularFile::Refusal;
        QTest::newRow("pipe") << R::notRegularFile << QStringLiteral("Not a regular file");
        QTest::newRow("broken") << R::brokenLink << QStringLiteral("Broken link");
        QTest::newRow("loop") << R::linkLoop << QStringLiteral("Link loop");
        QTest::newRow("name") << R::nameNotUtf8 << QStringLiteral("The file name is not valid UTF-8");
        QTest::newRow("missing: the view's own state") << R::missing << QString();
        QTest::newRow("readable") << R::none << QString();
    }

    void unavailableText_onlyForWhatNoViewCanShow()
    {
        QFETCH(RegularFile::Refusal, refusal);
        QFETCH(QString, text);
        QCOMPARE(RegularFile::unavailableText(refusal).value_or(QString()), text);
    }

    // The read stops at what was asked for, however large the file claims or grows to be.
    void read_stopsAtTheLimit()
    {
        RegularFile sparse = RegularFile::open(m_dir->filePath(QStringLiteral("sparse.txt")));
        QVERIFY(sparse.isOpen());
        const std::optional<QByteArray> head = sparse.read(4096);
        QVERIFY(head);
        QCOMPARE(head->size(), 4096);
        QCOMPARE(*head, QByteArray(4096, '\0'));

        RegularFile plain = RegularFile::open(m_dir->filePath(QStringLiteral("plain.txt")));
        QCOMPARE(plain.read(1 << 20).value_or(QByteArray()), QByteArray("hello\n"));
        QCOMPARE(plain.read(10).value_or(QByteArray("x")), QByteArray());
    }

    // Between the check and the read, the name is swapped for a pipe: what Qt is handed still reads
    // the file that was checked, through the descriptor or through its path.
    void handTo_readsTheCheckedFileAfterASwap()
    {
        const QString plain = m_dir->filePath(QStringLiteral("plain.txt"));
        RegularFile file = RegularFile::open(plain);
        QVERIFY(file.isOpen());
        QVERIFY(::rename(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe.txt"))).constData(),
                         QFile::encodeName(plain).constData()) == 0);
        QFile byPath(file.descriptorPath());
        QVERIFY(byPath.open(QIODevice::ReadOnly));
        QCOMPARE(byPath.readAll(), QByteArray("hello\n"));
        QFile handed;
        QVERIFY(file.handTo(handed));
        QVERIFY(!file.isOpen());
        QCOMPARE(handed.readAll(), QByteArray("hello\n"));
        QVERIFY(!file.handTo(handed));
    }

    // Neither read blocks on a pipe, spins on /dev/zero, or loads a file past the editable limit; a
    // file that is not a regular one reads as unreadable, never as missing, so nothing writes over it.
    void textReads_refuseWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pipe") << QStringLiteral("pipe.txt");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero.txt");
        QTest::newRow("broken link") << QStringLiteral("broken.txt");
        QTest::newRow("link loop") << QStringLiteral("loop-a.txt");
        QTest::newRow("name not UTF-8") << QFile::decodeName("caf\xE9.txt");
        QTest::newRow("over the editable limit") << QStringLiteral("sparse.txt");
    }

    void textReads_refuseWhatIsNotARegularFile()
    {
        QFETCH(QString, name);
        const QString path = m_dir->filePath(name);
        const TextFileIO::EditableLoad load = TextFileIO::readEditable(path);
        QCOMPARE(load.status, TextFileIO::EditableLoad::Status::unreadable);
        QVERIFY(load.text.isEmpty());
        if (name != QLatin1String("sparse.txt"))
            QVERIFY(TextFileIO::readCapped(path, 1 << 20).text.isEmpty());
    }

    // The capped view of a sparse giant: its first bytes, cut, with the real size.
    void readCapped_showsTheHeadOfAGiant()
    {
        const TextFileIO::CappedRead read =
            TextFileIO::readCapped(m_dir->filePath(QStringLiteral("sparse.txt")), 1 << 20);
        QVERIFY(read.truncated);
        QCOMPARE(read.shownBytes, qint64(1 << 20));
        QCOMPARE(read.fileSize, qint64(2) << 30);
        QCOMPARE(read.text.size(), qsizetype(1 << 20));
    }

    // A file just over the limit is refused whole; one at the limit is held.
    void readEditable_holdsUpToTheLimit()
    {
        const QByteArray at = QFile::encodeName(m_dir->filePath(QStringLiteral("at.txt")));
        const QByteArray over = QFile::encodeName(m_dir->filePath(QStringLiteral("over.txt")));
        QVERIFY(createSparse(at, TextFileIO::editableLimit));
        QVERIFY(createSparse(over, TextFileIO::editableLimit + 1));
        QCOMPARE(TextFileIO::readEditable(QFile::decodeName(at)).status,
                 TextFileIO::EditableLoad::Status::loaded);
        QCOMPARE(TextFileIO::readEditable(QFile::decodeName(over)).status,
                 TextFileIO::EditableLoad::Status::unreadable);
    }

    void decode_marksWhatIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("decoded");
        const auto mark = [](uchar byte) { return QString(QChar(char16_t(0xDC00 + byte))); };
        QTest::newRow("ASCII") << QByteArray("plain.txt") << QStringLiteral("plain.txt") << true;
        QTest::newRow("UTF-8, four-byte too")
            << QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80") << QStringLiteral("caf\u00E9 \U0001F600") << true;
        QTest::newRow("a real U+FFFD")
            << QByteArray("twin\xEF\xBF\xBD") << QStringLiteral("twin\uFFFD") << true;
        QTest::newRow("Latin-1 byte")
            << QByteArray("twin\xFE.txt") << QStringLiteral("twin") + mark(0xFE) + ".txt" << false;
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << "a" + mark(0xC0) + mark(0xAF) << false;
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << mark(0xED) + mark(0xA0) + mark(0x80) << false;
        QTest::newRow("cut short") << QByteArray("x\xE2\x82") << "x" + mark(0xE2) + mark(0x82) << false;
        // Not a byte-order mark to drop: without it the name would be its twin's.
        QTest::newRow("leading U+FEFF")
            << QByteArray("\xEF\xBB\xBFtwin.txt") << QStringLiteral("\uFEFFtwin.txt") << true;
    }

    void decode_marksWhatIsNotUtf8()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, name);
        QFETCH(bool, decoded);
        QCOMPARE(FileName::decode(raw.constData()), name);
        QCOMPARE(FileName::didNotDecode(name), !decoded);
        // A name that decoded is what Qt makes of it, so paths from elsewhere still meet it; all but a
        // leading U+FEFF, which Qt drops.
        if (decoded && !raw.startsWith("\xEF\xBB\xBF"))
            QCOMPARE(name, QFile::decodeName(raw));
    }

    // A name that begins with U+FEFF and its twin without it: each listing shows both, and each opens
    // its own file.
    void leadingFeffName_opensItsOwnFile()
    {
        write("\xEF\xBB\xBFtwin.txt", "with the mark\n");
        write("twin.txt", "without\n");
        QStringList paths;
        const FileSystemNode root = FileSystemNode::scan(QUrl::fromLocalFile(m_dir->path()), 1);
        for (const FileSystemNode& node : root.children())
            if (node.name().endsWith(QStringLiteral("twin.txt")))
                paths << StandardPath::ofUrl(node.url());
        for (const FolderEntry& entry : FolderListing::list(m_dir->path()))
            if (entry.name.endsWith(QStringLiteral("twin.txt")))
                paths << StandardPath::ofUrl(entry.url);
        QCOMPARE(paths.size(), 4);
        QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), 2);
        for (const QString& path : std::as_const(paths)) {
            const TextFileIO::EditableLoad load = TextFileIO::readEditable(path);
            QCOMPARE(load.status, TextFileIO::EditableLoad::Status::loaded);
            QCOMPARE(load.text, QFileInfo(path).fileName().startsWith(QChar(0xFEFF))
                                    ? QStringLiteral("with the mark\n")
                                    : QStringLiteral("without\n"));
        }
    }

    // Beside a name holding a byte that is not UTF-8 lies a real name holding U+FFFD, the character Qt
    // puts in place of that byte. Each listing keeps the two apart, and only the real one is read or
    // written, whoever lists it.
    void twinNames_onlyTheOneThatDecodedOpens()
    {
        write("twin\xFE.txt", "undecodable\n");
        write("twin\xEF\xBF\xBD.txt", "real\n");
        const QString real = m_dir->filePath(QStringLiteral("twin\uFFFD.txt"));

        QStringList paths;
        const FileSystemNode root = FileSystemNode::scan(QUrl::fromLocalFile(m_dir->path()), 1);
        for (const FileSystemNode& node : root.children())
            if (node.name().startsWith(QStringLiteral("twin")))
                paths << StandardPath::ofUrl(node.url());
        for (const FolderEntry& entry : FolderListing::list(m_dir->path()))
            if (entry.name.startsWith(QStringLiteral("twin")))
                paths << StandardPath::ofUrl(entry.url);
        QCOMPARE(paths.size(), 4);

        int opened = 0;
        for (const QString& path : std::as_const(paths)) {
            const bool isReal = path == real;
            QCOMPARE(FileName::didNotDecode(path), !isReal);
            QCOMPARE(RegularFile::inspect(path).refusal,
                     isReal ? RegularFile::Refusal::none : RegularFile::Refusal::nameNotUtf8);
            const TextFileIO::EditableLoad load = TextFileIO::readEditable(path);
            QCOMPARE(load.status, isReal ? TextFileIO::EditableLoad::Status::loaded
                                         : TextFileIO::EditableLoad::Status::unreadable);
            const auto outcome =
                TextFileWriter::save(path, "saved\n", std::nullopt, TextFileWriter::Mode::overwrite);
            QCOMPARE(outcome.status, isReal ? TextFileWriter::SaveOutcome::Status::written
                                            : TextFileWriter::SaveOutcome::Status::failed);
            if (!isReal)
                QCOMPARE(outcome.error.description(), QStringLiteral("The file name is not valid UTF-8"));
            opened += isReal ? 1 : 0;
        }
        QCOMPARE(opened, 2);
        QCOMPARE(read("twin\xFE.txt"), QByteArray("undecodable\n"));
        QCOMPARE(read("twin\xEF\xBF\xBD.txt"), QByteArray("saved\n"));
    }

private:
    QByteArray read(const QByteArray& name) const
    {
        // By its bytes: Qt could not spell a name that is not UTF-8.
        QFile file;
        const int fd = ::open((QFile::encodeName(m_dir->path()) + '/' + name).constData(), O_RDONLY);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return {};
        return file.readAll();
    }
    void write(const QByteArray& name, const QByteArray& bytes)
    {
        const QByteArray path = QFile::encodeName(m_dir->path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    static bool createSparse(const QByteArray& path, qint64 size = qint64(2) << 30)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool ok = ::ftruncate(fd, size) == 0;
        ::close(fd);
        return ok;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
