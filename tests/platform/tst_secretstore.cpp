#include "platform/SecretStore.h"
#include "platform/SessionBus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
