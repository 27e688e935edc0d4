/*
 * Tests AppConfig::load, which resolves each value from three sources given through Fixture:
 * settings (the defaults column), the process environment and an info map, in that order. The
 * first source with a usable value wins. A value is skipped when it is empty, blank, contains a
 * $(...) placeholder or is not a string. A URL that is present but malformed or relative also
 * falls to the built-in default instead of a later source. KAVRI_ENV chooses between local and
 * production defaults, and addresses that carry tokens must use https, or http to a loopback host.
 */
#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"
#include "stores/AppConfig.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Values = QHash<QString, QVariant>;

// Expected anonymous key for the local environment, compared verbatim and by its length of 153.
const QString kLocalKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJzdXBhYmFzZS1kZW1vIiwicm9sZSI6ImFub24iLCJleHAiOjE5ODM4"
    "MTI5OTZ9.CRXP1A7WOeoJeXxjNni43kdQwgnWNReilDMblYTn_I0");

// One configuration resolved from three explicit sources.
struct Fixture
{
    // Each Fixture owns a fresh temporary folder, so values written by one load never reach
    // another.
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
    QProcessEnvironment environment;

    // Defaults go into the settings file, and environment values pass through toString. The info
    // map is handed over untouched, which is how a non-string value such as 42 reaches the loader.
    AppConfig load(const Values& defaults, const Values& env, const Values& info)
    {
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            settings.setValue(it.key(), it.value());
        for (auto it = env.begin(); it != env.end(); ++it)
            environment.insert(it.key(), it.value().toString());
        AppConfig::Sources sources;
        sources.settings = &settings;
        sources.environment = environment;
        sources.info = info;
        return AppConfig::load(sources);
    }
};

} // namespace

// Registering the hash type lets QFETCH carry whole source maps as data columns.
Q_DECLARE_METATYPE(Values)

class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    // With no sources the build's production values apply. Whether auth counts as configured
    // depends on the built-in anonymous key having non-blank text, so this test holds either way.
    void nothingSet_givesBuildProductionDefaults()
    {
        Fixture f;
        const AppConfig config = f.load({}, {}, {});
        QCOMPARE(config.environment, AppConfig::Environment::production);
        QCOMPARE(config.kavriAPIBaseURL, QUrl(BundleInfo::productionAPIBaseURL()));
        QCOMPARE(config.supabaseURL, QUrl(BundleInfo::productionSupabaseURL()));
        QCOMPARE(config.supabaseAnonKey, BundleInfo::productionSupabaseAnonKey());
        QCOMPARE(config.authRedirectURL, QUrl(QStringLiteral("kavri://auth-callback")));
        QCOMPARE(config.accountURL, QUrl(BundleInfo::productionAccountURL()));
        // Every built-in production address is an HTTPS URL; the API base ends in /api/v1.
        for (const QUrl& url : {config.kavriAPIBaseURL, config.supabaseURL, config.accountURL}) {
            QVERIFY2(url.isValid() && url.scheme() == QLatin1String("https"), qPrintable(url.toString()));
        }
        QVERIFY(config.kavriAPIBaseURL.path().endsWith(QLatin1String("/api/v1")));
        QCOMPARE(config.accountURL.path(), QStringLiteral("/account"));
        QCOMPARE(config.accountURL.host(), config.kavriAPIBaseURL.host());
        // This build names no deployment: no anonymous key, so no hosted account.
        QCOMPARE(config.isAuthConfigured(), !BundleInfo::productionSupabaseAnonKey().trimmed().isEmpty());
    }

    // local swaps only the defaults: an account URL from info still overrides, while the API base
    // keeps its local default.
    void localEnvironment_changesOnlyTheDefaults()
    {
        Fixture f;
        const AppConfig config = f.load({}, {{"KAVRI_ENV", "local"}}, {});
        QCOMPARE(config.environment, AppConfig::Environment::local);
        QCOMPARE(config.kavriAPIBaseURL, QUrl(QStringLiteral("http://localhost:3000/api/v1")));
        QCOMPARE(config.supabaseURL, QUrl(QStringLiteral("http://127.0.0.1:54321")));
        QCOMPARE(config.supabaseAnonKey, kLocalKey);
        QCOMPARE(config.supabaseAnonKey.size(), 153);
        QCOMPARE(config.authRedirectURL, QUrl(QStringLiteral("kavri://auth-callback")));
        QCOMPARE(config.accountURL, QUrl(QStringLiteral("http://localhost:3000/account")));
        QVERIFY(config.isAuthConfigured());

        Fixture g;
        const AppConfig overridden =
            g.load({}, {{"KAVRI_ENV", "local"}}, {{"KAVRI_ACCOUNT_URL", "https://example.test/acct"}});
        QCOMPARE(overridden.accountURL, QUrl(QStringLiteral("https://example.test/acct")));
        QCOMPARE(overridden.kavriAPIBaseURL, config.kavriAPIBaseURL);
    }

    // Only the exact text local selects local, and capitalised or padded text ends in production.
    // Blank, empty and placeholder values are skipped, so a later source decides, as in the rows
    // where env or info then supplies local.
    void environmentSelection_data()
    {
        QTest::addColumn<Values>("defaults");
        QTest::addColumn<Values>("env");
        QTest::addColumn<Values>("info");
        QTest::addColumn<bool>("local");
        QTest::newRow("default local beats env")
            << Values{{"KAVRI_ENV", "local"}} << Values{{"KAVRI_ENV", "production"}} << Values{} << true;
        QTest::newRow("env production beats info local")
            << Values{} << Values{{"KAVRI_ENV", "production"}} << Values{{"KAVRI_ENV", "local"}} << false;
        QTest::newRow("info local") << Values{} << Values{} << Values{{"KAVRI_ENV", "local"}} << true;
        QTest::newRow("capitalised") << Values{} << Values{{"KAVRI_ENV", "Local"}} << Values{} << false;
        QTest::newRow("leading space") << Values{} << Values{{"KAVRI_ENV", " local"}} << Values{} << false;
        QTest::newRow("trailing space") << Values{} << Values{{"KAVRI_ENV", "local "}} << Values{} << false;
        QTest::newRow("blank default skipped")
            << Values{{"KAVRI_ENV", "   "}} << Values{{"KAVRI_ENV", "local"}} << Values{} << true;
        QTest::newRow("empty env skipped")
            << Values{} << Values{{"KAVRI_ENV", ""}} << Values{{"KAVRI_ENV", "local"}} << true;
        QTest::newRow("placeholder skipped")
            << Values{} << Values{} << Values{{"KAVRI_ENV", "$(KAVRI_ENV)"}} << false;
    }
    void environmentSelection()
    {
        QFETCH(Values, defaults);
        QFETCH(Values, env);
        QFETCH(Values, info);
        QFETCH(bool, local);
        Fixture f;
        QCOMPARE(f.load(defaults, env, info).environment,
                 local ? AppConfig::Environment::local : AppConfig::Environment::production);
    }

    void apiBaseURL_data()
    {
        QTest::addColumn<Values>("defaults");
        QTest::addColumn<Values>("env");
        QTest::addColumn<Values>("info");
        QTest::addColumn<QString>("expected"); // empty: the built-in default
        const QString key = QStringLiteral("KAVRI_API_BASE_URL");
        // Surrounding whitespace and line breaks are trimmed before the text is read as a URL.
        QTest::newRow("trimmed") << Values{} << Values{{key, " \n https://api.example.test/api/v1 \n"}}
                                 << Values{} << "https://api.example.test/api/v1";
        QTest::newRow("default first")
            << Values{{key, "https://a.test/api/v1"}} << Values{{key, "https://b.test/api/v1"}} << Values{}
            << "https://a.test/api/v1";
        QTest::newRow("placeholder info ignored")
            << Values{} << Values{} << Values{{key, "$(KAVRI_API_BASE_URL)"}} << "";
        QTest::newRow("placeholder inside text ignored")
            << Values{} << Values{} << Values{{key, "https://x.test/$(SUFFIX)"}} << "";
        QTest::newRow("empty env falls to info")
            << Values{} << Values{{key, ""}} << Values{{key, "https://info.test/api/v1"}}
            << "https://info.test/api/v1";
        QTest::newRow("number in info skipped") << Values{} << Values{} << Values{{key, 42}} << "";
        // The malformed default is not skipped in favour of the valid env value. The whole lookup
        // ends at the built-in default, and the relative-text row below behaves the same way.
        QTest::newRow("malformed default hides valid env")
            << Values{{key, "http://exa mple.test/"}} << Values{{key, "https://b.test/api/v1"}} << Values{}
            << "";
        QTest::newRow("relative text is no URL")
            << Values{} << Values{{key, "api/v1"}} << Values{{key, "https://info.test/api/v1"}} << "";
    }
    void apiBaseURL()
    {
        QFETCH(Values, defaults);
        QFETCH(Values, env);
        QFETCH(Values, info);
        QFETCH(QString, expected);
        Fixture f;
        const QUrl url = f.load(defaults, env, info).kavriAPIBaseURL;
        QCOMPARE(url, expected.isEmpty() ? QUrl(BundleInfo::productionAPIBaseURL()) : QUrl(expected));
    }

    // The anonymous key keeps its whitespace. A blank key is unusable, so the built-in key is
    // used, and configured then follows whether that built-in key has text.
    void anonKey_isKeptUntrimmed_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("configured");
        QTest::newRow("spaces kept") << "  key-with-spaces  "
                                     << "  key-with-spaces  " << true;
        QTest::newRow("blank not usable") << "   " << BundleInfo::productionSupabaseAnonKey()
                                          << !BundleInfo::productionSupabaseAnonKey().trimmed().isEmpty();
        QTest::newRow("line break kept") << "abc\n"
                                         << "abc\n"
                                         << true;
    }
    void anonKey_isKeptUntrimmed()
    {
        QFETCH(QString, found);
        QFETCH(QString, expected);
        QFETCH(bool, configured);
        Fixture f;
        const AppConfig config = f.load({}, {{"KAVRI_SUPABASE_ANON_KEY", found}}, {});
        QCOMPARE(config.supabaseAnonKey, expected);
        QCOMPARE(config.isAuthConfigured(), configured);
    }

    // Trimming happens only inside the check, since the key itself is kept as given.
    void isAuthConfigured_looksAtTrimmedKey()
    {
        AppConfig config;
        config.supabaseAnonKey = QStringLiteral(" \n\t");
        QVERIFY(!config.isAuthConfigured());
        config.supabaseAnonKey = QStringLiteral(" k ");
        QVERIFY(config.isAuthConfigured());
    }

    // A single trailing space or a changed environment breaks equality. The environment enum
    // hashes like its raw text.
    void equality_coversEveryField()
    {
        Fixture f;
        const AppConfig a = f.load({}, {{"KAVRI_ENV", "local"}}, {});
        AppConfig b = a;
        QVERIFY(a == b);
        b.supabaseAnonKey += QLatin1Char(' ');
        QVERIFY(a != b);
        b = a;
        b.environment = AppConfig::Environment::production;
        QVERIFY(a != b);
        QCOMPARE(qHash(AppConfig::Environment::local), qHash(QStringLiteral("local")));
    }

    // Addresses that receive tokens or the user's session: only https, or http on this machine.
    void tokenAddresses_mustBeSecure_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        const QStringList keys{"KAVRI_API_BASE_URL", "KAVRI_SUPABASE_URL", "KAVRI_ACCOUNT_URL"};
        for (const QString& key : keys) {
            QTest::addRow("%s https", qPrintable(key)) << key << "https://svc.example.test/base" << true;
            QTest::addRow("%s plain http", qPrintable(key)) << key << "http://svc.example.test/base" << false;
            QTest::addRow("%s http localhost", qPrintable(key)) << key << "http://localhost:3000/x" << true;
            QTest::addRow("%s http 127.0.0.1", qPrintable(key)) << key << "http://127.0.0.1:54321" << true;
            QTest::addRow("%s http ::1", qPrintable(key)) << key << "http://[::1]:8080/x" << true;
        }
        // A host that merely starts with localhost is not loopback. Another scheme is rejected,
        // and https:/account parses with no host, so it is rejected too.
        QTest::newRow("loopback-looking name") << "KAVRI_SUPABASE_URL"
                                               << "http://localhost.example.test/" << false;
        QTest::newRow("other scheme") << "KAVRI_API_BASE_URL"
                                      << "ftp://svc.example.test/" << false;
        QTest::newRow("no host") << "KAVRI_ACCOUNT_URL"
                                 << "https:/account" << false;
    }
    void tokenAddresses_mustBeSecure()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, kept);
        // Each row runs once from settings and once from the environment, so both sources apply
        // the same rule.
        for (const bool fromSettings : {true, false}) {
            Fixture f;
            const Values values{{key, value}};
            const AppConfig config = fromSettings ? f.load(values, {}, {}) : f.load({}, values, {});
            // A rejected value should equal what a load with no sources gives, taken from a
            // second, empty Fixture.
            const AppConfig defaults = Fixture().load({}, {}, {});
            // Picks the field that the row's key feeds, and below it the same field from the empty
            // load.
            const QUrl url = key == QLatin1String("KAVRI_API_BASE_URL")   ? config.kavriAPIBaseURL
                             : key == QLatin1String("KAVRI_SUPABASE_URL") ? config.supabaseURL
                                                                          : config.accountURL;
            const QUrl fallback = key == QLatin1String("KAVRI_API_BASE_URL")   ? defaults.kavriAPIBaseURL
                                  : key == QLatin1String("KAVRI_SUPABASE_URL") ? defaults.supabaseURL
                                                                               : defaults.accountURL;
            QCOMPARE(url, kept ? QUrl(value) : fallback);
        }
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
