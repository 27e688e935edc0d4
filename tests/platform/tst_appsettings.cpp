#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"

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
