/*
 * Checks how a local file is shown in the desktop's file manager over D-Bus. It also checks the
 * fallback that opens the file's parent folder. `parentFolder` is tested as a pure function over a
 * table of paths. The reveal tests build a `FileManagerReveal::Target` from a bus, an optional
 * service name and an `openFolder` callback, and record every folder the callback receives. They
 * cover three cases: a fake `FileManager1` that answers, a service name nobody owns, and a
 * connection that never connected. The first two need a running session bus and skip without one.
 */
#include "sidebar/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

namespace {

// A file manager on the test's private session bus that records what it was asked to show.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per `ShowItems` call, holding the whole URI list of that call, so a count of 1
    // means exactly one call arrived.
    QList<QStringList> shown;
    QStringList startupIDs;

public Q_SLOTS:
    // Exported through `ExportAllSlots`, so the slot's name and signature become the D-Bus method
    // the reveal calls.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown << uris;
        startupIDs << startupId;
    }
};

} // namespace

// Showing a file in the desktop's file manager, and the fallback when none answers.
class TestFileManagerReveal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parentFolder_data();
    void parentFolder();
    void showItems_asksTheFileManagerWithTheFileUri();
    void noFileManager_opensTheParentFolder();
    void noBus_opensTheParentFolder();
};

void TestFileManagerReveal::parentFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << "/w/site/a.txt"
                          << "/w/site";
    QTest::newRow("folder") << "/w/site/src"
                            << "/w/site";
    // The `.` and `..` steps must be resolved first: `/w/site/./src/../b.txt` cleans to
    // `/w/site/b.txt`, whose parent is `/w/site`, not `/w/site/src`.
    QTest::newRow("unstandardized") << "/w/site/./src/../b.txt"
                                    << "/w/site";
    // The root has no parent, so it maps to itself rather than to an empty URL.
    QTest::newRow("root") << "/"
                          << "/";
}

void TestFileManagerReveal::parentFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileManagerReveal::parentFolder(QUrl::fromLocalFile(path)), QUrl::fromLocalFile(expected));
}

void TestFileManagerReveal::showItems_asksTheFileManagerWithTheFileUri()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus");
    // A second, named connection owns the service, so the reveal's call on the default session
    // connection crosses the bus like a real one.
    QDBusConnection fakeBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
    FakeFileManager fake;
    QVERIFY(fakeBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(fakeBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // A name with a space and a character that a shell would act on travels as data.
    const QString path = QStringLiteral("/tmp/some folder/it's $(x).txt");
    QList<QUrl> opened;
    // No service is set here, so the reveal uses the target's default name, which the fake has
    // just taken.
    FileManagerReveal::Target target;
    target.bus = bus;
    target.openFolder = [&](const QUrl& folder) {
        opened << folder;
        return true;
    };
    FileManagerReveal::reveal(QUrl::fromLocalFile(path), target);
    // The call is asynchronous, so the test waits for it to arrive.
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown.first(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    QCOMPARE(QUrl(fake.shown.first().first()).toLocalFile(), path);
    QCOMPARE(fake.startupIDs.first(), QString());
    // The file manager answers in order: once a later call is answered, the answer to the reveal has
    // arrived and been handled, so a fallback would have run by now.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                            QStringLiteral("/org/freedesktop/FileManager1"),
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                            QStringLiteral("Introspect")),
             QDBus::BlockWithGui);
    // Delivers queued events, so any fallback the reveal queued after its reply has run before the
    // check below.
    QCoreApplication::sendPostedEvents();
    QVERIFY(opened.isEmpty());

    // Releases the name and drops the connection, so later tests see no fake file manager.
    fakeBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));
}

void TestFileManagerReveal::noFileManager_opensTheParentFolder()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus");
    QList<QUrl> opened;
    FileManagerReveal::Target target;
    target.bus = bus;
    // A name that no process owns makes the call fail with an error reply, which must lead to the
    // fallback.
    target.service = QStringLiteral("org.kavri.test.NoFileManager");
    target.openFolder = [&](const QUrl& folder) {
        opened << folder;
        return true;
    };
    FileManagerReveal::reveal(QUrl::fromLocalFile(QStringLiteral("/w/site/a.txt")), target);
    // The error reply arrives asynchronously, hence the wait; the file's parent `/w/site` is
    // opened, not the file.
    QTRY_COMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/w/site"))});
}

void TestFileManagerReveal::noBus_opensTheParentFolder()
{
    QList<QUrl> opened;
    FileManagerReveal::Target target;
    // A connection under a name never opened is not connected. The fallback runs at once, which
    // the plain `QCOMPARE` with no waiting relies on.
    target.bus = QDBusConnection(QStringLiteral("never-connected"));
    target.openFolder = [&](const QUrl& folder) {
        opened << folder;
        return true;
    };
    FileManagerReveal::reveal(QUrl::fromLocalFile(QStringLiteral("/w/site/src")), target);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/w/site"))});
}

QTEST_GUILESS_MAIN(TestFileManagerReveal)
#include "tst_filemanagerreveal.moc"
