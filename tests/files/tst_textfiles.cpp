/*
 * Checks the file helpers against real files made in a fresh temporary folder for every test row.
 * It covers how a URL is classified into a FileKind and whether that kind is editable, and how
 * MarkdownFileMetadata builds its fingerprint from the path, byte count and modification time in
 * microseconds, joined by underscores. It also covers how TextFileCodec detects, decodes and
 * re-encodes bytes, how TextFileIO reads editable and capped text, and how PrettyJson lays out or
 * refuses JSON. Most tests are data-driven: each _data function adds named columns and rows, and
 * the matching test fetches them by the same names and types. The only state the tests share is
 * m_dir, which init replaces before each row.
 */
#include "files/FileKind.h"
#include "files/MarkdownFileMetadata.h"
#include "files/PrettyJson.h"
#include "files/TextFileCodec.h"
#include "files/TextFileIO.h"
#include "files/TextFileWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// Lets FileKind values be stored in test-data columns and read back with QFETCH;
// addColumn<FileKind> below needs it to compile.
Q_DECLARE_METATYPE(FileKind)

// File kinds, the fingerprint, the text codec, the reads and writes, and the JSON layout, over real
// files in a temporary folder.
class TestTextFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void classify_followsDirectoryThenSuffix_data();
    void classify_followsDirectoryThenSuffix();
    void fingerprint_missingFileIsZero();
    void fingerprint_touchChangesIt();
    void fingerprint_roundsHalfMicrosecondAwayFromZero_data();
    void fingerprint_roundsHalfMicrosecondAwayFromZero();
    void fingerprint_followsSymbolicLinkAndKeepsSpelling();
    void codec_roundTripsBytes_data();
    void codec_roundTripsBytes();
    void codec_mixedBreaksReadAsLinesWrittenInFirstStyle_data();
    void codec_mixedBreaksReadAsLinesWrittenInFirstStyle();
    void codec_refusesNonUtf8_data();
    void codec_refusesNonUtf8();
    void readEditable_tellsMissingFromUnreadable();
    void readEditable_measuresItsLines_data();
    void readEditable_measuresItsLines();
    void utf8Boundary_neverCutsACharacter_data();
    void utf8Boundary_neverCutsACharacter();
    void readCapped_cutsOnCharacterBoundary();
    void prettyJson_keepsLexemesAndSortsKeys_data();
    void prettyJson_keepsLexemesAndSortsKeys();
    void prettyJson_manyKeysSortedOnceWithRepeatsLast();
    void prettyJson_deepNestingStaysWithinFewTimesTheFile_data();
    void prettyJson_deepNestingStaysWithinFewTimesTheFile();
    void prettyJson_indentationStopsGrowingPastADepth();

private:
    // Every name resolves inside the current row's temporary folder, so rows never see each
    // other's files.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A failed write fails the running test, but QVERIFY returns only from this helper, not from
    // the test that called it.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QVERIFY(TestSupport::writeFile(path(name), bytes));
    }
    QByteArray read(const QString& name) const { return TestSupport::readFile(path(name)); }

    // Replaced by init before every row; destroying the previous QTemporaryDir removes its folder
    // and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A folder that could not be made would leave every later path pointing nowhere, so the row
    // stops here.
    QVERIFY(m_dir->isValid());
}

void TestTextFiles::classify_followsDirectoryThenSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("setup"); // file, dir, link-to-dir, none
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<bool>("editable");

    // Suffixes match without regard to case (JPG, MD, JSONC), and several familiar formats such as
    // tif, htm, avi and rtf still come out as other.
    QTest::newRow("Photo.JPG") << "Photo.JPG"
                               << "file" << FileKind::image << false;
    QTest::newRow("README.MD") << "README.MD"
                               << "file" << FileKind::markdown << true;
    QTest::newRow("settings.JSONC") << "settings.JSONC"
                                    << "file" << FileKind::code << true;
    QTest::newRow("scan.tif") << "scan.tif"
                              << "file" << FileKind::other << false;
    QTest::newRow("page.htm") << "page.htm"
                              << "file" << FileKind::other << false;
    QTest::newRow("clip.avi") << "clip.avi"
                              << "file" << FileKind::other << false;
    QTest::newRow("track.ogg") << "track.ogg"
                               << "file" << FileKind::audio << false;
    QTest::newRow("notes.rtf") << "notes.rtf"
                               << "file" << FileKind::other << false;
    // The double suffix archive.tar.gz and the dotless Makefile are other, while the dot-file .env
    // is classified as code.
    QTest::newRow("archive.tar.gz") << "archive.tar.gz"
                                    << "file" << FileKind::other << false;
    QTest::newRow("Makefile") << "Makefile"
                              << "file" << FileKind::other << false;
    QTest::newRow("x.svg") << "x.svg"
                           << "file" << FileKind::image << false;
    QTest::newRow("clip.webm") << "clip.webm"
                               << "file" << FileKind::video << false;
    QTest::newRow(".env is code") << ".env"
                                  << "file" << FileKind::code << true;
    QTest::newRow("config.yaml") << "config.yaml"
                                 << "file" << FileKind::code << true;
    QTest::newRow("data.csv") << "data.csv"
                              << "file" << FileKind::text << true;
    QTest::newRow("doc.pdf") << "doc.pdf"
                             << "file" << FileKind::pdf << false;
    QTest::newRow("movie.mov") << "movie.mov"
                               << "file" << FileKind::video << false;
    QTest::newRow("song.flac") << "song.flac"
                               << "file" << FileKind::audio << false;
    // A folder wins over a markdown-looking name, and a link to a folder counts as a folder; a
    // name with nothing on disk falls back to its suffix.
    QTest::newRow("folder named notes.md") << "notes.md"
                                           << "dir" << FileKind::folder << false;
    QTest::newRow("link to a folder") << "linked.txt"
                                      << "link-to-dir" << FileKind::folder << false;
    QTest::newRow("deleted .md") << "gone.md"
                                 << "none" << FileKind::markdown << true;
}

void TestTextFiles::classify_followsDirectoryThenSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, setup);
    QFETCH(FileKind, kind);
    QFETCH(bool, editable);

    // The setup value none matches no branch, so nothing is created and classify sees a missing
    // path.
    if (setup == QLatin1String("file")) {
        write(name, "x");
    } else if (setup == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(path(name)));
    } else if (setup == QLatin1String("link-to-dir")) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("target"))));
        // QFile::link makes a symbolic link, so classify has to follow it to find the folder
        // behind linked.txt.
        QVERIFY(QFile::link(path(QStringLiteral("target")), path(name)));
    }
    QCOMPARE(FileKinds::classify(QUrl::fromLocalFile(path(name))), kind);
    QCOMPARE(FileKinds::isEditable(kind), editable);
}

void TestTextFiles::fingerprint_missingFileIsZero()
{
    const MarkdownFileMetadata m = MarkdownFileMetadata::read(path(QStringLiteral("missing.md")));
    // With no file, both the size and the time are 0, appended to the path exactly as it was
    // given.
    QCOMPARE(m.fingerprint(), path(QStringLiteral("missing.md")) + QStringLiteral("_0_0"));
}

void TestTextFiles::fingerprint_touchChangesIt()
{
    write(QStringLiteral("a.md"), "hello");
    const QByteArray file = QFile::encodeName(path(QStringLiteral("a.md")));
    // utimensat takes the access time and then the modification time; flags 0 follows links. Whole
    // seconds keep the later difference exact.
    const timespec first[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.constData(), first, 0), 0);
    const MarkdownFileMetadata before = MarkdownFileMetadata::read(path(QStringLiteral("a.md")));
    QCOMPARE(before.byteCount, quint64(5));
    const timespec later[2] = {{1'700'000'001, 0}, {1'700'000'001, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.constData(), later, 0), 0);
    const MarkdownFileMetadata after = MarkdownFileMetadata::read(path(QStringLiteral("a.md")));
    QVERIFY(before.fingerprint() != after.fingerprint());
    // Modification times one second apart differ by 1,000,000, so modifiedTime counts
    // microseconds.
    QCOMPARE(after.modifiedTime - before.modifiedTime, qint64(1'000'000));
}

void TestTextFiles::fingerprint_roundsHalfMicrosecondAwayFromZero_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<qint64>("micros");

    // referenceMicroseconds counts from this second: the whole row maps it, with 0 nanoseconds, to
    // 0.
    const qint64 reference = 978307200;
    // Worked: 10 s is 10,000,000 microseconds, and 1500 ns is 1.5 microseconds, which rounds up to
    // 10,000,002; 1499 ns is 1.499 and rounds down to 10,000,001.
    QTest::newRow("half up") << reference + 10 << qint64(1500) << qint64(10'000'002);
    QTest::newRow("just under half") << reference + 10 << qint64(1499) << qint64(10'000'001);
    QTest::newRow("whole") << reference << qint64(0) << qint64(0);
    // Below the reference, -1 s plus 500 ns is -999,999.5 microseconds, which rounds away from
    // zero to -1,000,000; with 501 ns it is -999,999.499, which gives -999,999.
    QTest::newRow("before 2001, half away from zero") << reference - 1 << qint64(500) << qint64(-1'000'000);
    QTest::newRow("before 2001, under half") << reference - 1 << qint64(501) << qint64(-999'999);
}

void TestTextFiles::fingerprint_roundsHalfMicrosecondAwayFromZero()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, nanoseconds);
    QFETCH(qint64, micros);
    QCOMPARE(MarkdownFileMetadata::referenceMicroseconds(seconds, nanoseconds), micros);

    // The same through a real file's modification time.
    write(QStringLiteral("t.md"), QByteArray(1234, 'x'));
    // Both entries get the row's seconds and nanoseconds, and the 1234-byte size shows as the
    // middle part of the expected fingerprint.
    const timespec times[2] = {{time_t(seconds), long(nanoseconds)}, {time_t(seconds), long(nanoseconds)}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(QStringLiteral("t.md"))).constData(), times, 0), 0);
    const MarkdownFileMetadata m = MarkdownFileMetadata::read(path(QStringLiteral("t.md")));
    QCOMPARE(m.fingerprint(),
             path(QStringLiteral("t.md")) + QStringLiteral("_1234_") + QString::number(micros));
}

void TestTextFiles::fingerprint_followsSymbolicLinkAndKeepsSpelling()
{
    write(QStringLiteral("real.md"), "12345");
    // link.md is a symbolic link to real.md; a byte count of 5 shows that the read follows the
    // link rather than measuring the link itself.
    QVERIFY(QFile::link(path(QStringLiteral("real.md")), path(QStringLiteral("link.md"))));
    const MarkdownFileMetadata viaLink = MarkdownFileMetadata::read(path(QStringLiteral("link.md")));
    QCOMPARE(viaLink.byteCount, quint64(5));
    // The same file reached through a doubled slash gets a different fingerprint, so the path part
    // is kept as spelled and not normalised.
    const MarkdownFileMetadata other =
        MarkdownFileMetadata::read(m_dir->path() + QStringLiteral("//real.md"));
    QVERIFY(other.fingerprint() != MarkdownFileMetadata::read(path(QStringLiteral("real.md"))).fingerprint());
}

void TestTextFiles::codec_roundTripsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Every row must survive decode followed by encode byte for byte: the detected codec remembers
    // the line-break style and any leading byte-order mark, which the decoded text drops.
    QTest::newRow("lf") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << QStringLiteral("a\nb\n");
    QTest::newRow("bom and crlf") << QByteArray("\xEF\xBB\xBFh\xC3\xA9\r\nx") << QStringLiteral("h\u00E9\nx");
    QTest::newRow("no line break") << QByteArray("only") << QStringLiteral("only");
    // QString equality treats a null string and an empty one alike, so this row passes whichever
    // of the two decode produces.
    QTest::newRow("empty") << QByteArray() << QString();
    // The no-break space has to come through as U+00A0, not as a plain space.
    QTest::newRow("no-break space kept") << QByteArray("a\xC2\xA0z") << QStringLiteral("a\u00A0z");
    // Only the first mark is the file's: a second one is text, and an edit saved keeps it.
    QTest::newRow("two byte-order marks")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx\n") << QStringLiteral("\uFEFFx\n");
}

void TestTextFiles::codec_roundTripsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // detect looks only at the bytes, and the codec it returns is used for both decode and encode.
    const TextFileCodec codec = TextFileCodec::detect(bytes);
    QString decoded;
    QVERIFY(codec.decode(bytes, &decoded));
    QCOMPARE(decoded, text);
    QCOMPARE(codec.encode(decoded), bytes);
}

void TestTextFiles::codec_mixedBreaksReadAsLinesWrittenInFirstStyle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");
    // The first break in the bytes sets the style, and encode writes every break in that style.
    QTest::newRow("lf first") << QByteArray("a\nb\r\nc\rd\n") << QByteArray("a\nb\nc\nd\n");
    QTest::newRow("crlf first") << QByteArray("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd");
    QTest::newRow("cr first") << QByteArray("a\rb\r\nc\n") << QByteArray("a\rb\rc\r");
}

void TestTextFiles::codec_mixedBreaksReadAsLinesWrittenInFirstStyle()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    const TextFileCodec codec = TextFileCodec::detect(bytes);
    QString text;
    QVERIFY(codec.decode(bytes, &text));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    // Each CRLF counts once: in the lf-first row, 3 LF bytes plus 2 CR bytes minus 1 CRLF pair
    // gives 4 newlines.
    QCOMPARE(text.count(QLatin1Char('\n')), bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n"));
    QCOMPARE(codec.encode(text), written);
}

void TestTextFiles::codec_refusesNonUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin-1") << QByteArray("caf\xE9");
    // The explicit length keeps the leading zero byte, where the char-pointer constructor would
    // stop.
    QTest::newRow("binary") << QByteArray("\x00\x01\xFF\xFE", 4);
    // The bytes end partway through a three-byte sequence, so strict decoding must fail rather
    // than drop or replace the fragment.
    QTest::newRow("cut sequence") << QByteArray("ab\xE2\x82");
}

void TestTextFiles::codec_refusesNonUtf8()
{
    QFETCH(QByteArray, bytes);
    QString text;
    QVERIFY(!TextFileCodec::detect(bytes).decode(bytes, &text));
}

void TestTextFiles::readEditable_tellsMissingFromUnreadable()
{
    using Status = TextFileIO::EditableLoad::Status;
    // A path with nothing at it is missing, while a file whose bytes are not UTF-8 is unreadable,
    // and the two statuses must stay distinct.
    QCOMPARE(TextFileIO::readEditable(path(QStringLiteral("none.txt"))).status, Status::missing);
    write(QStringLiteral("latin.txt"), "caf\xE9");
    QCOMPARE(TextFileIO::readEditable(path(QStringLiteral("latin.txt"))).status, Status::unreadable);
    write(QStringLiteral("ok.txt"), "caf\xC3\xA9\r\n");
    const TextFileIO::EditableLoad ok = TextFileIO::readEditable(path(QStringLiteral("ok.txt")));
    QCOMPARE(ok.status, Status::loaded);
    QCOMPARE(ok.text, QStringLiteral("caf\u00E9\n"));
    // The line-ending style is taken from the bytes, even though the text holds only LF.
    QCOMPARE(ok.codec.lineEnding, TextFileCodec::LineEnding::crlf);
    // The hash covers the raw bytes, CRLF included, not the decoded text.
    QCOMPARE(ok.hash, TextFileWriter::contentHash("caf\xC3\xA9\r\n"));
}

void TestTextFiles::readEditable_measuresItsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("lineCount");
    QTest::addColumn<qsizetype>("longestLine");
    // lineCount is the number of breaks plus one, so empty text has one line and a trailing break
    // adds an empty last line: abcd, break, ab, break gives 3.
    QTest::newRow("empty") << QByteArray() << qsizetype(1) << qsizetype(0);
    QTest::newRow("one line, no break") << QByteArray("abc") << qsizetype(1) << qsizetype(3);
    QTest::newRow("longest first") << QByteArray("abcd\nab\n") << qsizetype(3) << qsizetype(4);
    QTest::newRow("longest last, no break") << QByteArray("ab\n\nabcde") << qsizetype(3) << qsizetype(5);
    // A CRLF counts as a single break and adds nothing to a line's length.
    QTest::newRow("crlf breaks") << QByteArray("abc\r\nabcd\r\n") << qsizetype(3) << qsizetype(4);
    // Length is counted in UTF-16 units: café and a space make 5, and the four-byte sequence is a
    // character outside the Basic Multilingual Plane, a surrogate pair of 2, which gives 7.
    QTest::newRow("utf-16 units") << QByteArray("caf\xC3\xA9 \xF0\x9F\x99\x82\n") << qsizetype(2)
                                  << qsizetype(7);
    QTest::newRow("a minified line") << QByteArray("{}\n") + QByteArray(5000, 'x') + QByteArray("\n")
                                     << qsizetype(3) << qsizetype(5000);
}

void TestTextFiles::readEditable_measuresItsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, lineCount);
    QFETCH(qsizetype, longestLine);
    write(QStringLiteral("lines.txt"), bytes);
    const TextFileIO::EditableLoad load = TextFileIO::readEditable(path(QStringLiteral("lines.txt")));
    QCOMPARE(load.status, TextFileIO::EditableLoad::Status::loaded);
    QCOMPARE(load.lineCount, lineCount);
    QCOMPARE(load.longestLine, longestLine);
}

void TestTextFiles::utf8Boundary_neverCutsACharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("boundary");
    // utf8BoundaryBefore returns how many leading bytes end on a whole character; a lead byte
    // whose continuation bytes are incomplete is cut off together with the ones that are present.
    QTest::newRow("ascii") << QByteArray("abc") << 3;
    QTest::newRow("whole two-byte") << QByteArray("a\xC3\xA9") << 3;
    QTest::newRow("cut two-byte") << QByteArray("a\xC3") << 1;
    QTest::newRow("cut three-byte after two") << QByteArray("a\xE2\x82") << 1;
    QTest::newRow("whole four-byte") << QByteArray("\xF0\x9F\x98\x80") << 4;
    // F0 opens a four-byte sequence with only two continuation bytes present, so the boundary
    // falls back to just after x.
    QTest::newRow("cut four-byte after three") << QByteArray("x\xF0\x9F\x98") << 1;
}

void TestTextFiles::utf8Boundary_neverCutsACharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, boundary);
    QCOMPARE(int(TextFileIO::utf8BoundaryBefore(bytes)), boundary);
}

void TestTextFiles::readCapped_cutsOnCharacterBoundary()
{
    // "é" straddles the cap: the cut falls before it and the rest still decodes strictly.
    write(QStringLiteral("big.bin"), QByteArray("abcd\xC3\xA9zz"));
    // A cap of 5 would end between the two bytes of é at offsets 4 and 5, so the cut moves back to
    // 4.
    const TextFileIO::CappedRead read = TextFileIO::readCapped(path(QStringLiteral("big.bin")), 5);
    QVERIFY(read.truncated);
    QCOMPARE(read.text, QStringLiteral("abcd"));
    // fileSize is the whole file's 8 bytes, not the number of bytes read.
    QCOMPARE(read.fileSize, qint64(8));

    const TextFileIO::CappedRead whole = TextFileIO::readCapped(path(QStringLiteral("big.bin")), 64);
    QVERIFY(!whole.truncated);
    QCOMPARE(whole.text, QStringLiteral("abcd\u00E9zz"));

    // The explicit length 9 keeps the embedded zero byte, and 0xFF is never valid UTF-8, so the
    // strict decode fails and the text comes back empty.
    write(QStringLiteral("binary.bin"), QByteArray("\x7F"
                                                   "ELF\x02\x01\x01\x00\xFF",
                                                   9));
    QVERIFY(TextFileIO::readCapped(path(QStringLiteral("binary.bin")), 64).text.isEmpty());
    // A missing file also gives empty text rather than an error.
    QVERIFY(TextFileIO::readCapped(path(QStringLiteral("none.bin")), 64).text.isEmpty());
}

void TestTextFiles::prettyJson_keepsLexemesAndSortsKeys_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("pretty"); // empty: shown raw

    // Numbers are copied as written: 1.0 keeps its fraction and the long integer keeps every
    // digit, which a double could not hold exactly.
    QTest::newRow("sorted keys, exact numbers")
        << R"({"b": 1.0, "a": 12345678901234567890123, "c": -0.5e10})"
        << "{\n  \"a\" : 12345678901234567890123,\n  \"b\" : 1.0,\n  \"c\" : -0.5e10\n}";
    // Escapes stay as written, and empty containers stay on one line as [] and {}.
    QTest::newRow("nested and escapes kept")
        << R"([{"z":"\u00e9\n","y":[]},{},true,null])"
        << "[\n  {\n    \"y\" : [],\n    \"z\" : \"\\u00e9\\n\"\n  },\n  {},\n  true,\n  null\n]";
    // A repeated key keeps the text and value it was last written with, an escape counting as the
    // character it stands for; a repeat inside a nested object stays there.
    QTest::newRow("repeated keys, last wins")
        << R"({"b": 2, "a": 1, "c": {"x": 1, "x": [2]}, "a": 3, "\u0061": 4})"
        << "{\n  \"\\u0061\" : 4,\n  \"b\" : 2,\n  \"c\" : {\n    \"x\" : [\n      2\n    ]\n  }\n}";
    // Keys sort by UTF-16 code unit, so uppercase B comes before a, and é comes after every ASCII
    // key.
    QTest::newRow("keys ordered by code unit")
        << R"({"b": 0, "B": 1, "\u00e9": 2, "a": 3})"
        << "{\n  \"B\" : 1,\n  \"a\" : 3,\n  \"b\" : 0,\n  \"\\u00e9\" : 2\n}";
    // Anything outside strict JSON, a scalar at the top, or nesting 2000 deep gives no result.
    QTest::newRow("comment") << "{\"a\": 1 // note\n}" << QString();
    QTest::newRow("trailing comma") << R"({"a": 1,})" << QString();
    QTest::newRow("scalar at top") << "42" << QString();
    QTest::newRow("leading zero") << R"({"a": 01})" << QString();
    QTest::newRow("two documents") << "{} {}" << QString();
    QTest::newRow("deep nesting") << QString(2000, QLatin1Char('[')) + QString(2000, QLatin1Char(']'))
                                  << QString();
}

void TestTextFiles::prettyJson_keepsLexemesAndSortsKeys()
{
    QFETCH(QString, raw);
    QFETCH(QString, pretty);
    const std::optional<QString> result = PrettyJson::format(raw);
    // An empty expected column stands for refusal, so format must return an empty optional.
    if (pretty.isEmpty()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(*result, pretty);
}

void TestTextFiles::prettyJson_manyKeysSortedOnceWithRepeatsLast()
{
    // A flat object of 100,000 keys (1.7 MB), written in a scrambled order, with every tenth key
    // written twice; looking each key up among those already read took tens of seconds here.
    constexpr int keys = 100'000;
    // Six zero-padded digits make string order match numeric order, so the expected output can be
    // built by counting up.
    const auto key = [](int k) { return QStringLiteral("key%1").arg(k, 6, 10, QLatin1Char('0')); };
    QString raw = QStringLiteral("{");
    for (int i = 0; i < keys; ++i) {
        const int k = int((qint64(i) * 7919) % keys); // 7919 is prime to 100,000: every key once
        raw += QStringLiteral("\"%1\": %2,").arg(key(k)).arg(k);
    }
    // Repeats come after every first occurrence, so each key divisible by 10 ends with the value
    // again.
    for (int k = 0; k < keys; k += 10)
        raw += QStringLiteral("\"%1\": \"again\",").arg(key(k));
    // Drops the trailing comma, which format would refuse.
    raw.chop(1);
    raw += QLatin1Char('}');

    QString expected = QStringLiteral("{\n");
    for (int k = 0; k < keys; ++k) {
        // Keys divisible by 10 print their repeated value; every other key prints its own number.
        expected += QStringLiteral("  \"%1\" : %2")
                        .arg(key(k), k % 10 ? QString::number(k) : QStringLiteral("\"again\""));
        expected += k + 1 < keys ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    expected += QLatin1Char('}');

    const std::optional<QString> result = PrettyJson::format(raw);
    QVERIFY(result);
    QCOMPARE(*result, expected);
}

namespace {

// depth opening brackets followed by depth closing ones, 2 × depth characters in all:
// nestedArrays(3) is [[[]]].
QString nestedArrays(int depth)
{
    return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
}

// Comparing this way holds only when the input's strings contain no spaces or newlines, as in the
// rows that use it.
QString withoutSpace(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

void TestTextFiles::prettyJson_deepNestingStaysWithinFewTimesTheFile_data()
{
    QTest::addColumn<QString>("raw");

    // Laid out in full, 513 characters took 132,097 and a megabyte of them hundreds of millions.
    QTest::newRow("256 deep") << nestedArrays(256);
    // 256 nested one-key objects with keys k0 to k255 and 0 at the bottom.
    QString objects;
    for (int i = 0; i < 256; ++i)
        objects += QStringLiteral("{\"k%1\":").arg(i);
    objects += QStringLiteral("0") + QString(256, QLatin1Char('}'));
    QTest::newRow("256 deep objects") << objects;
    // 1 << 20 >> 9 is 2048 copies of 512 characters each, about a megabyte once joined with
    // commas.
    QStringList copies(1 << 20 >> 9, nestedArrays(256));
    QTest::newRow("a megabyte of 256 deep")
        << QLatin1Char('[') + copies.join(QLatin1Char(',')) + QLatin1Char(']');
    // 64 arrays nested 200 deep under key a, beside a shallow b that must still be laid out after
    // it.
    QTest::newRow("deep beside shallow")
        << QStringLiteral(R"({"b": [1, 2], "a": [%1]})").arg(QStringList(64, nestedArrays(200)).join(u','));
}

void TestTextFiles::prettyJson_deepNestingStaysWithinFewTimesTheFile()
{
    QFETCH(QString, raw);
    const std::optional<QString> result = PrettyJson::format(raw);
    QVERIFY(result);
    // Output may grow to at most three times the input plus 64K characters, and newlines stay at
    // most one per 16 input characters plus 4096, whatever the depth.
    QVERIFY2(result->size() <= 3 * raw.size() + 64 * 1024, qPrintable(QString::number(result->size())));
    QVERIFY(result->count(QLatin1Char('\n')) <= raw.size() / 16 + 4096);

    // When the deep levels stay on one line, the first line says why; what follows is the same JSON.
    QString json = *result;
    // The explanatory first line is dropped before comparing, so only the JSON itself is checked.
    const bool flattened = json.startsWith(QStringLiteral("Levels deeper than "));
    if (flattened)
        json = json.mid(json.indexOf(QLatin1Char('\n')) + 1);
    // Only the deep-beside-shallow row begins with the key b.
    if (raw.startsWith(QLatin1String(R"({"b")"))) {
        // The shallow levels are still laid out, keys sorted.
        QVERIFY(flattened);
        QVERIFY2(json.startsWith(QStringLiteral("{\n  \"a\" : [\n    [")), qPrintable(json.left(40)));
        QVERIFY(json.endsWith(QStringLiteral("],\n  \"b\" : [\n    1,\n    2\n  ]\n}")));
    } else {
        // With whitespace removed, the laid-out JSON must equal the compact input exactly, so
        // flattening loses nothing.
        QCOMPARE(withoutSpace(json), raw);
    }
}

void TestTextFiles::prettyJson_indentationStopsGrowingPastADepth()
{
    // Small enough to lay out whole, but the lines deep inside carry no more padding than at 32 levels.
    const std::optional<QString> result = PrettyJson::format(nestedArrays(40));
    QVERIFY(result);
    QVERIFY(result->startsWith(QStringLiteral("[\n  [\n    [")));
    qsizetype widest = 0;
    for (const QString& line : result->split(QLatin1Char('\n')))
        widest = std::max(widest, line.size());
    // 2 × 32 spaces of capped indentation plus the two characters of [].
    QCOMPARE(widest, 2 * 32 + 2); // the innermost "[]"
    // 39 opening lines, one [] line and 39 closing lines make 79 lines, so 78 newlines.
    QCOMPARE(result->count(QLatin1Char('\n')), 78);
}

// Runs without a GUI application; the moc include provides the meta-object code for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestTextFiles)
#include "tst_textfiles.moc"
