#include "files/RecoveryCopyStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The copies of unsaved edits that a termination signal leaves behind, over real folders.
class TestRecoveryCopyStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void write_thenRead_givesTheCopyBackPrivately();
    void write_replacesTheFilesEarlierCopy();
    void read_offersNoCopyWhoseFileIsGone();
    void removeExpired_dropsOnlyOldCopiesOfGoneFiles_data();
    void removeExpired_dropsOnlyOldCopiesOfGoneFiles();
    void failedWrite_logsNoTextOfTheCopy();
    void defaultFolder_followsXdgStateHome_data();
    void defaultFolder_followsXdgStateHome();

private:
    QString file(const QString& name, const QByteArray& bytes = "on disk\n");
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecoveryCopyStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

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
    QVERIFY(QDir().mkpath(state + QStringLiteral("/kavri/recovery")));
    QVERIFY(QFile::setPermissions(state + QStringLiteral("/kavri/recovery"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    const RecoveryCopyStore store(state + QStringLiteral("/kavri/recovery"));
    const QString path = file(QStringLiteral("notes.md"));
    const RecoveryCopyStore::Copy copy{path, QByteArray::fromHex("00ff10"),
                                       QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250), Qt::UTC),
                                       QStringLiteral("first line\n\u00e9t\u00e9 \u2014 \U0001F600\n\nlast")};
    QVERIFY(store.write(copy));

    QCOMPARE(TestSupport::fileMode(store.folder()), 0700);
    QCOMPARE(TestSupport::fileMode(store.copyPathFor(path)), 0600);
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
    const std::optional<RecoveryCopyStore::Copy> back = store.read(path);
    QVERIFY(back);
    QCOMPARE(back->path, path);
    QCOMPARE(back->loadedHash, copy.loadedHash);
    QCOMPARE(back->savedAt, copy.savedAt);
    QCOMPARE(back->text, copy.text);

    // A file that was missing when its text was begun has no digest.
    const QString fresh = file(QStringLiteral("fresh.txt"));
    QVERIFY(store.write({fresh, std::nullopt, copy.savedAt, QStringLiteral("new")}));
    QCOMPARE(store.read(fresh)->loadedHash, std::nullopt);

    store.remove(path);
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
    QVERIFY(!store.read(path));
    // Kept on disk all the same, until it expires.
    QVERIFY(QFile::exists(store.copyPathFor(path)));
}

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
    QVERIFY(store.write({path, QByteArray("1"), now.addDays(-ageDays), QStringLiteral("kept")}));
    if (!fileExists)
        QVERIFY(QFile::remove(path));
    // Something in the folder that is no copy at all is left alone while it is recent.
    const QString stray = store.folder() + QStringLiteral("/stray.copy");
    TestSupport::writeFile(stray, "not a copy");

    store.removeExpired(now);
    QCOMPARE(QFile::exists(store.copyPathFor(path)), kept);
    QVERIFY(QFile::exists(stray));
}

void TestRecoveryCopyStore::failedWrite_logsNoTextOfTheCopy()
{
    // The folder cannot be made: a file stands where it should be.
    const QString blocked = m_dir->filePath(QStringLiteral("state"));
    TestSupport::writeFile(blocked, "a file, not a folder");
    const RecoveryCopyStore store(blocked + QStringLiteral("/kavri/recovery"));
    const QString path = file(QStringLiteral("secret-plans.txt"));
    TestSupport::captureLog();
    const bool written = store.write({path, QByteArray("1"), QDateTime::currentDateTimeUtc(),
                                      QStringLiteral("the password is swordfish")});
    const QStringList log = TestSupport::capturedLog();
    TestSupport::releaseLog();
    QVERIFY(!written);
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
    qputenv("XDG_STATE_HOME", before);
    QCOMPARE(got, folder);
}

QTEST_GUILESS_MAIN(TestRecoveryCopyStore)
#include "tst_recoverycopystore.moc"
