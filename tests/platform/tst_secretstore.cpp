#include "platform/SecretStore.h"
#include "platform/SessionBus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Runs without a session bus: the keyring cannot answer, so secrets go to owner-only files.
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void noBus_fallsBackToPrivateFiles()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        TestSupport::captureLog();
        SecretStore store;
        QCOMPARE(store.fallbackFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Kavri/keys"));
        QVERIFY(!TestSupport::readSecret(store, QStringLiteral("api.anthropic")));
        QVERIFY(!QFileInfo::exists(store.fallbackFolder()));

        store.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-secret\n"));
        store.flush();
        const QString file = store.fallbackFolder() + QStringLiteral("/api.anthropic");
        QCOMPARE(TestSupport::fileMode(store.fallbackFolder()), 0700);
        QCOMPARE(TestSupport::fileMode(file), 0600);
        QCOMPARE(TestSupport::readSecret(store, QStringLiteral("api.anthropic")),
                 QStringLiteral("sk-ant-secret\n"));

        SecretStore reopened;
        QCOMPARE(TestSupport::readSecret(reopened, QStringLiteral("api.anthropic")),
                 QStringLiteral("sk-ant-secret\n"));
        reopened.write(QStringLiteral("api.anthropic"), QString());
        reopened.flush();
        // No secret stays on disk; an empty file may remain to hide an older keyring entry.
        QCOMPARE(QFileInfo(file).size(), 0);
        QVERIFY(!TestSupport::readSecret(reopened, QStringLiteral("api.anthropic")));

        const QStringList lines = TestSupport::capturedLog();
        TestSupport::releaseLog();
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("sk-ant")), qPrintable(line));
    }

    // Without any way to a session bus the keyring is not asked at all: its library would fork the
    // whole process to try starting a bus. There is no keyring, so the read is answered: nothing.
    void noReachableBus_keyringIsNotAsked()
    {
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toUtf8());
        const bool reachable = SessionBus::mayBeReached();
        if (reachable) {
            qputenv("PATH", path);
            QSKIP("a session bus may be reached here");
        }
        QTemporaryDir dir;
        SecretStore::Options options;
        options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        SecretStore store(options);
        std::optional<SecretStore::ReadResult> result;
        store.read(QStringLiteral("api.openai"), nullptr,
                   [&result](const SecretStore::ReadResult& read) { result = read; });
        QTRY_VERIFY(result.has_value());
        qputenv("PATH", path);
        QVERIFY(!result->value);
        QVERIFY(result->answered);
    }

    // The key file is read at start: a pipe at its name (or a link to one) must not block the start,
    // and neither it nor a file far larger than a key is read; the read answers with no key.
    void keyFile_onlyARegularFileOfAKeysSizeIsRead_data()
    {
        QTest::addColumn<QString>("atItsName");
        QTest::newRow("a pipe") << QStringLiteral("pipe");
        QTest::newRow("a link to a pipe") << QStringLiteral("link to pipe");
        QTest::newRow("a sparse file of 2 GiB") << QStringLiteral("huge");
    }

    void keyFile_onlyARegularFileOfAKeysSizeIsRead()
    {
        QFETCH(QString, atItsName);
        QTemporaryDir dir;
        SecretStore::Options options;
        options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        options.fileOnly = true;
        QVERIFY(QDir().mkpath(options.fallbackFolder));
        QVERIFY(QFile::setPermissions(options.fallbackFolder, QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner));
        const QByteArray name = QFile::encodeName(options.fallbackFolder + QStringLiteral("/api.anthropic"));
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        if (atItsName == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (atItsName == QLatin1String("link to pipe")) {
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            QCOMPARE(::symlink(pipe.constData(), name.constData()), 0);
        } else {
            QFile huge(QFile::decodeName(name));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.write("sk-ant-secret") > 0);
            QVERIFY(huge.resize(qint64(2) << 30));
        }

        // A writer that comes and goes after a while lets a blocked open go on, so that a read that
        // blocks fails the test instead of hanging it.
        std::atomic<bool> done = false;
        std::atomic<bool> rescued = false;
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            while (!done) {
                for (const QByteArray& fifo : {name, pipe}) {
                    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        rescued = true;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        TestSupport::captureLog();
        SecretStore store(options);
        const std::optional<QString> key = TestSupport::readSecret(store, QStringLiteral("api.anthropic"));
        done = true;
        watchdog.join();
        const QStringList lines = TestSupport::capturedLog();
        TestSupport::releaseLog();
        QVERIFY2(!rescued, "the key file's open blocked");
        QCOMPARE(key, std::nullopt);
        QVERIFY(
            lines.join(QLatin1Char('\n')).contains(QLatin1String("[SecretStore] cannot read api.anthropic")));
    }

    void privateFolder_isTightenedAndFilesReplaced()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a/b/secrets"));
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        QVERIFY(!SecretStore::ensurePrivateFolder(folder));
        QCOMPARE(TestSupport::fileMode(folder), 0700);

        const QString fresh = dir.filePath(QStringLiteral("x/y"));
        QVERIFY(!SecretStore::ensurePrivateFolder(fresh));
        QCOMPARE(TestSupport::fileMode(dir.filePath(QStringLiteral("x"))), 0700);
        QCOMPARE(TestSupport::fileMode(fresh), 0700);

        // A file that was world-readable is replaced by an owner-only one.
        const QString path = folder + QStringLiteral("/f");
        QFile loose(path);
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.write("old");
        loose.close();
        QFile::setPermissions(path, QFileDevice::Permissions(0x6644));
        QVERIFY(!SecretStore::writePrivateFile(path, "new"));
        QCOMPARE(TestSupport::fileMode(path), 0600);
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("new"));

        // A plain file where the folder should be is an error, not a crash.
        QVERIFY(SecretStore::ensurePrivateFolder(path).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
