/*
 * Tests AppSettings, the INI-backed settings store, and BundleInfo's build-time values. In the
 * round-trip tests one instance writes a path and a second reads it back through typed readers.
 * Typed StoredSettings keys must write the same bytes as the plain SettingsKeys names, and writes
 * held with holdWrites reach the file only on release or destruction. When the settings path is
 * not a regular file, the run keeps its settings in memory and leaves that thing untouched. Each
 * test works under a QTemporaryDir, so nothing outlives it.
 */
#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"
#include "platform/StoredSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void typedReadersSurviveTheIniRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        {
            // The inner scope destroys this writer before the reader below opens the same path.
            AppSettings s(path);
            s.setValue("layout.sidebarWidth", 262.5);
            s.setValue("layout.sidebarCollapsed", true);
            s.setValue("appearance.preference", QStringLiteral("dark"));
            s.setValue("layout.previewWidth", QStringLiteral("wide"));
        }
        AppSettings s(path);
        QCOMPARE(s.number("layout.sidebarWidth"), std::optional<double>(262.5));
        QCOMPARE(s.flag("layout.sidebarCollapsed"), std::optional<bool>(true));
        QCOMPARE(s.string("appearance.preference"), std::optional<QString>(QStringLiteral("dark")));
        // "wide" is stored but is not a number or a flag, so both typed readers give nullopt
        // rather than 0 or false, just as they do for an absent key.
        QCOMPARE(s.number("layout.previewWidth"), std::nullopt);
        QCOMPARE(s.flag("layout.previewWidth"), std::nullopt);
        QCOMPARE(s.string("missing"), std::nullopt);
    }

    // Both files get the same four values, one through typed settings and one through the plain
    // key names, so equal bytes mean either kind of key can read a file written by the other.
    void typedSettingsWriteTheFormsTheKeysAlwaysHad()
    {
        QTemporaryDir dir;
        const QString typedPath = dir.filePath(QStringLiteral("typed.ini"));
        const QString untypedPath = dir.filePath(QStringLiteral("untyped.ini"));
        {
            AppSettings typed(typedPath);
            typed.setValue(StoredSettings::sidebarCollapsed, true);
            typed.setValue(StoredSettings::sidebarWidth, 262.5);
            typed.setValue(StoredSettings::previewWidthFraction, 0.35);
            typed.setValue(StoredSettings::workspaceNewParentPath, QStringLiteral("/home/u/Documents"));
            AppSettings untyped(untypedPath);
            untyped.setValue(SettingsKeys::layoutSidebarCollapsed, true);
            untyped.setValue(SettingsKeys::layoutSidebarWidth, 262.5);
            untyped.setValue(SettingsKeys::layoutPreviewWidthFraction, 0.35);
            untyped.setValue(SettingsKeys::workspaceNewParentPath, QStringLiteral("/home/u/Documents"));
        }
        QFile typedFile(typedPath);
        QFile untypedFile(untypedPath);
        QVERIFY(typedFile.open(QIODevice::ReadOnly) && untypedFile.open(QIODevice::ReadOnly));
        QCOMPARE(typedFile.readAll(), untypedFile.readAll());

        AppSettings s(typedPath);
        QCOMPARE(s.value(StoredSettings::sidebarCollapsed), true);
        QCOMPARE(s.value(StoredSettings::sidebarWidth), 262.5);
        QCOMPARE(s.value(StoredSettings::workspaceNewParentPath), QStringLiteral("/home/u/Documents"));
        // Absent or unreadable: the setting's own fallback.
        QCOMPARE(s.value(StoredSettings::previewWidth), StoredSettings::previewWidth.fallback);
        s.setValue(SettingsKeys::layoutPreviewWidthUserSet, QStringLiteral("perhaps"));
        // "perhaps" is not a boolean, so the typed read gives false instead of failing.
        QCOMPARE(s.value(StoredSettings::previewWidthUserSet), false);
        s.setValue(SettingsKeys::layoutPreviewWidth, QStringLiteral("wide"));
        QCOMPARE(s.value(StoredSettings::previewWidth), 760.0);
    }

    // A dotted name is used whole by setValue, contains and remove.
    void dottedKeysStayFlat()
    {
        QTemporaryDir dir;
        AppSettings s(dir.filePath(QStringLiteral("s.ini")));
        s.setValue("model.accessMode", QStringLiteral("kavri"));
        QVERIFY(s.contains("model.accessMode"));
        s.remove("model.accessMode");
        QVERIFY(!s.contains("model.accessMode"));
    }

    void heldWritesReachTheFileWhenReleased_data()
    {
        QTest::addColumn<bool>("byDestroying");
        QTest::newRow("released") << false;
        QTest::newRow("destroyed while held") << true;
    }

    void heldWritesReachTheFileWhenReleased()
    {
        QFETCH(bool, byDestroying);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        auto s = std::make_unique<AppSettings>(path);
        s->holdWrites();
        s->setValue("layout.sidebarWidth", 300);
        s->setValue("layout.sidebarCollapsed", true);
        // The turn on which an unheld change is written.
        QCoreApplication::processEvents();
        // While writes are held, not even the file is created, although the value is already
        // readable from memory on the next line.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(s->number("layout.sidebarWidth"), std::optional<double>(300));
        // Both rows read the file at once through a fresh instance with no event-loop turn, so
        // release and destruction must each write synchronously.
        if (byDestroying)
            s.reset();
        else
            s->releaseWrites();
        QCOMPARE(AppSettings(path).number("layout.sidebarWidth"), std::optional<double>(300));
        QCOMPARE(AppSettings(path).flag("layout.sidebarCollapsed"), std::optional<bool>(true));
        if (byDestroying)
            return;
        // Released, a change is written on the next turn again.
        s->setValue("layout.sidebarWidth", 280);
        // QTRY is needed because an unheld write lands on a later event-loop turn, not during
        // setValue.
        QTRY_COMPARE(AppSettings(path).number("layout.sidebarWidth"), std::optional<double>(280));
    }

    void defaultFileFollowsXdgConfigHome()
    {
        AppSettings s;
        // The test environment is expected to set XDG_CONFIG_HOME; QVERIFY2 prints the actual path
        // on failure.
        QVERIFY2(s.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(s.fileName()));
    }

    void start_readsOnlyARegularSettingsFile_data()
    {
        QTest::addColumn<QString>("atItsName");
        QTest::newRow("a pipe") << QStringLiteral("pipe");
        QTest::newRow("a link to a pipe") << QStringLiteral("link to pipe");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a sparse file of 2 GiB") << QStringLiteral("huge");
    }

    // Something other than a settings file at its name (a pipe would block the open for good, a huge
    // file would be read whole): the start goes on with the fallbacks, the settings of the run are
    // kept in memory, and the thing is left as it is.
    void start_readsOnlyARegularSettingsFile()
    {
        QFETCH(QString, atItsName);
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Kavri"))));
        const QString path = home.filePath(QStringLiteral("Kavri/Kavri.conf"));
        // The POSIX calls below take the path as native bytes, hence encodeName.
        const QByteArray name = QFile::encodeName(path);
        const QByteArray pipe = QFile::encodeName(home.filePath(QStringLiteral("pipe")));
        if (atItsName == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (atItsName == QLatin1String("link to pipe")) {
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            // The settings name is a link to a fifo elsewhere; lstat later must still see the link
            // itself.
            QCOMPARE(::symlink(pipe.constData(), name.constData()), 0);
        } else if (atItsName == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.write("[General]\nlayout.sidebarWidth=300\n") > 0);
            // qint64(2) << 30 is 2147483648 bytes; resize extends the file sparsely after a valid
            // header, so a reader that took the 300 would show up below.
            QVERIFY(huge.resize(qint64(2) << 30));
        }

        // Made on a thread of its own, so that a start that blocks fails the test instead of hanging it.
        auto made = std::async(std::launch::async, [path] {
            auto s = std::make_unique<AppSettings>(path);
            s->setValue("layout.sidebarWidth", 280);
            // sync would touch the file if the instance had adopted it; the checks below show it
            // did not.
            s->sync();
            return s;
        });
        if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer that comes and goes lets the blocked open go on.
            for (const QByteArray& fifo : {name, pipe}) {
                // A non-blocking write open of a fifo that has a blocked reader succeeds and lets
                // that open return; with no reader it fails and is skipped. Both names are tried
                // because either row may be the one blocked.
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            // Waiting lets the thread end before the temporary folder and path go away.
            made.wait();
            QFAIL("the settings file's open blocked the start");
        }
        const std::unique_ptr<AppSettings> s = made.get();
        QVERIFY(!s->usesFile());
        // 280 comes from memory, not the 300 in the huge file, and sidebarCollapsed keeps its
        // fallback.
        QCOMPARE(s->number("layout.sidebarWidth"), std::optional<double>(280));
        QCOMPARE(s->value(StoredSettings::sidebarCollapsed), StoredSettings::sidebarCollapsed.fallback);
        struct stat st;
        // lstat, not stat, so the link row checks the link rather than the fifo behind it.
        QCOMPARE(::lstat(name.constData(), &st), 0);
        if (atItsName == QLatin1String("pipe"))
            QVERIFY(S_ISFIFO(st.st_mode));
        else if (atItsName == QLatin1String("link to pipe"))
            QVERIFY(S_ISLNK(st.st_mode));
        else if (atItsName == QLatin1String("folder"))
            QVERIFY(S_ISDIR(st.st_mode));
        else
            QCOMPARE(qint64(st.st_size), qint64(2) << 30);
    }

    void bundleInfoHasVersionAndUnsubstitutedKeys()
    {
        QVERIFY(!BundleInfo::shortVersion().isEmpty());
        QVERIFY(!BundleInfo::buildVersion().isEmpty());
        // A key not given at build time keeps its "$(NAME)" form.
        const QString env = BundleInfo::value(QStringLiteral("KAVRI_ENV")).toString();
        // Either the placeholder is left whole, or it was substituted and no "$(" remains.
        QVERIFY(env == QLatin1String("$(KAVRI_ENV)") || !env.contains(QLatin1String("$(")));
        QVERIFY(QUrl(BundleInfo::productionAPIBaseURL()).scheme() == QLatin1String("https"));
    }
};

// The GUI-less main gives the QCoreApplication event loop that processEvents and QTRY rely on.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
