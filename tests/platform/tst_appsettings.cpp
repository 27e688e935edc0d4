#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"
#include "platform/StoredSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void typedReadersSurviveTheIniRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        {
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
        QCOMPARE(s.number("layout.previewWidth"), std::nullopt);
        QCOMPARE(s.flag("layout.previewWidth"), std::nullopt);
        QCOMPARE(s.string("missing"), std::nullopt);
    }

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
        QCOMPARE(s.value(StoredSettings::previewWidthUserSet), false);
        s.setValue(SettingsKeys::layoutPreviewWidth, QStringLiteral("wide"));
        QCOMPARE(s.value(StoredSettings::previewWidth), 760.0);
    }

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
        QVERIFY(!QFile::exists(path));
        QCOMPARE(s->number("layout.sidebarWidth"), std::optional<double>(300));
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
        QTRY_COMPARE(AppSettings(path).number("layout.sidebarWidth"), std::optional<double>(280));
    }

    void defaultFileFollowsXdgConfigHome()
    {
        AppSettings s;
        QVERIFY2(s.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(s.fileName()));
    }

    void bundleInfoHasVersionAndUnsubstitutedKeys()
    {
        QVERIFY(!BundleInfo::shortVersion().isEmpty());
        QVERIFY(!BundleInfo::buildVersion().isEmpty());
        // A key not given at build time keeps its "$(NAME)" form.
        const QString env = BundleInfo::value(QStringLiteral("KAVRI_ENV")).toString();
        QVERIFY(env == QLatin1String("$(KAVRI_ENV)") || !env.contains(QLatin1String("$(")));
        QVERIFY(QUrl(BundleInfo::productionAPIBaseURL()).scheme() == QLatin1String("https"));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
