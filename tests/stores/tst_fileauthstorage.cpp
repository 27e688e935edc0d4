/*
 * Tests FileAuthStorage, which keeps one file per key in a folder that defaults to Kavri/auth in
 * the generic data location. A key maps to "<key>.bin" with '/' and ':' replaced by '_', so
 * distinct keys can share one file. store creates every missing folder with mode 0700, writes
 * files with 0600 and replaces earlier values. retrieve and remove create nothing, and failures
 * are reported through an optional error string.
 */
#include "stores/FileAuthStorage.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestFileAuthStorage : public QObject
{
    Q_OBJECT

private slots:
    void defaultFolder_isAuthInDataFolder()
    {
        QCOMPARE(FileAuthStorage().directory(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Kavri/auth"));
    }

    // Each row pairs a key with its expected file name; the second row shows that both '/' and ':'
    // become '_'.
    void fileName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "sb-abc-auth-token1"
                               << "sb-abc-auth-token1.bin";
        QTest::newRow("slashes and colons") << "a/b:c/d"
                                            << "a_b_c_d.bin";
    }
    void fileName()
    {
        QFETCH(QString, key);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const FileAuthStorage storage(dir.filePath(QStringLiteral("auth")));
        QVERIFY(storage.store(key, "v"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("auth/")) + file));
        QCOMPARE(storage.retrieve(key), QByteArray("v"));
    }

    // "a/b" and "a:b" both map to a_b.bin, so the second store overwrites the first and the
    // literal key "a_b" reads the result.
    void keysDifferingOnlyInSeparators_shareOneFile()
    {
        QTemporaryDir dir;
        const FileAuthStorage storage(dir.filePath(QStringLiteral("auth")));
        QVERIFY(storage.store(QStringLiteral("a/b"), "first"));
        QVERIFY(storage.store(QStringLiteral("a:b"), "second"));
        QCOMPARE(storage.retrieve(QStringLiteral("a_b")), QByteArray("second"));
    }

    // A missing key gives a false result and clears the passed error, which tells "not stored"
    // apart from a failure; removing an absent key succeeds, and neither call creates any folder.
    void retrieveAndRemove_onNothing_createNothing()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Kavri/auth"));
        const FileAuthStorage storage(folder);
        QString error = QStringLiteral("stale");
        QVERIFY(!storage.retrieve(QStringLiteral("session"), &error));
        QVERIFY(error.isEmpty());
        QVERIFY(storage.remove(QStringLiteral("never-stored")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Kavri"))));
    }

    // The embedded NUL checks that values are stored as raw bytes. After the replacement only
    // session.bin remains, with no leftover temporary, and both created folders, including the
    // intermediate Kavri, have mode 0700.
    void store_isPrivateAndReplaces()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Kavri/auth"));
        const FileAuthStorage storage(folder);
        QVERIFY(storage.store(QStringLiteral("session"), QByteArray("one\0two", 7)));
        QVERIFY(storage.store(QStringLiteral("session"), "second"));
        QCOMPARE(TestSupport::fileMode(folder), 0700);
        QCOMPARE(TestSupport::fileMode(dir.filePath(QStringLiteral("Kavri"))), 0700);
        QCOMPARE(TestSupport::fileMode(storage.filePath(QStringLiteral("session"))), 0600);
        QCOMPARE(storage.retrieve(QStringLiteral("session")), QByteArray("second"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("session.bin")});

        QVERIFY(storage.remove(QStringLiteral("session")));
        QVERIFY(!storage.retrieve(QStringLiteral("session")));
    }

    // store tightens a folder that already exists with mode 0755 to 0700.
    void existingOpenFolder_isTightened()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("auth"));
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY(FileAuthStorage(folder).store(QStringLiteral("k"), "v"));
        QCOMPARE(TestSupport::fileMode(folder), 0700);
    }

    // The parent path is a regular file, so the folder cannot be created; store returns false and
    // fills in the error.
    void unwritableFolder_reportsError()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString error;
        QVERIFY(!FileAuthStorage(blocker + QStringLiteral("/auth")).store(QStringLiteral("k"), "v", &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileAuthStorage)
#include "tst_fileauthstorage.moc"
