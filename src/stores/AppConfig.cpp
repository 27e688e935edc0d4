#include "stores/AppConfig.h"

#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"
#include "platform/Log.h"
#include "platform/SecureAddress.h"

#include <memory>

namespace {

const QString kEnvironmentKey = QStringLiteral("KAVRI_ENV");
const QString kAPIBaseKey = QStringLiteral("KAVRI_API_BASE_URL");
const QString kSupabaseURLKey = QStringLiteral("KAVRI_SUPABASE_URL");
const QString kAnonKeyKey = QStringLiteral("KAVRI_SUPABASE_ANON_KEY");
const QString kRedirectKey = QStringLiteral("KAVRI_AUTH_REDIRECT_URL");
const QString kAccountKey = QStringLiteral("KAVRI_ACCOUNT_URL");

// The auth service's public local-development key: the same for every local install of the service.
const QString kLocalAnonKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJzdXBhYmFzZS1kZW1vIiwicm9sZSI6ImFub24iLCJleHAiOjE5ODM4"
    "MTI5OTZ9.CRXP1A7WOeoJeXxjNni43kdQwgnWNReilDMblYTn_I0");

// A candidate counts when something other than white space remains and it holds no "$(": an
// information-table entry whose build variable was never substituted reads as unset.
bool isUsableValue(const QString& text)
{
    return !text.trimmed().isEmpty() && !text.contains(QLatin1String("$("));
}

// Strict: only a valid absolute URL with a scheme counts.
std::optional<QUrl> parseURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace

class AppConfig::Resolver
{
public:
    explicit Resolver(const Sources& sources)
        : m_settings(sources.settings),
          m_environment(sources.environment.value_or(QProcessEnvironment::systemEnvironment())),
          m_info(sources.info.value_or(BundleInfo::entries()))
    {
        if (!m_settings) {
            m_ownSettings = std::make_unique<AppSettings>();
            m_settings = m_ownSettings.get();
        }
    }

    std::optional<QString> lookup(const QString& key, std::optional<QString> fallback = std::nullopt) const
    {
        if (const auto stored = m_settings->string(key); stored && isUsableValue(*stored))
            return stored;
        if (m_environment.contains(key)) {
            const QString value = m_environment.value(key);
            if (isUsableValue(value))
                return value;
        }
        const QVariant entry = m_info.value(key);
        if (entry.typeId() == QMetaType::QString && isUsableValue(entry.toString()))
            return entry.toString();
        return fallback;
    }

    // A found value that does not parse gives the default: it does not fall through to later sources.
    QUrl resolveURL(const QString& key, const QUrl& fallback) const
    {
        const auto found = lookup(key);
        if (!found)
            return fallback;
        return parseURL(found->trimmed()).value_or(fallback);
    }

    // The same for an address that receives a token, a key or the user's session: one that could
    // carry them over the network in the clear is refused too, and gives the default.
    QUrl resolveSecureURL(const QString& key, const QUrl& fallback) const
    {
        const QUrl url = resolveURL(key, fallback);
        if (url == fallback || SecureAddress::isSecureOrLoopback(url))
            return url;
        kavriLog(QStringLiteral("[AppConfig] ignoring ") + key +
                 QStringLiteral(": only https addresses (or http on this machine) are used"));
        return fallback;
    }

private:
    const AppSettings* m_settings;
    std::unique_ptr<AppSettings> m_ownSettings;
    QProcessEnvironment m_environment;
    QHash<QString, QVariant> m_info;
};

AppConfig AppConfig::load()
{
    return load(Sources{});
}

AppConfig AppConfig::load(const Sources& sources)
{
    const Resolver resolver(sources);
    AppConfig config;
    config.environment = resolver.lookup(kEnvironmentKey) == QStringLiteral("local")
                             ? Environment::local
                             : Environment::production;
    const Defaults base = defaults(config.environment);
    config.kavriAPIBaseURL = resolver.resolveSecureURL(kAPIBaseKey, base.kavriAPIBaseURL);
    config.supabaseURL = resolver.resolveSecureURL(kSupabaseURLKey, base.supabaseURL);
    config.supabaseAnonKey = resolver.lookup(kAnonKeyKey, base.supabaseAnonKey).value_or(QString());
    config.authRedirectURL = resolver.resolveURL(kRedirectKey, base.authRedirectURL);
    config.accountURL = resolver.resolveSecureURL(kAccountKey, base.accountURL);
    return config;
}

bool AppConfig::isAuthConfigured() const
{
    return !supabaseAnonKey.trimmed().isEmpty();
}

QString AppConfig::rawValue(Environment environment)
{
    switch (environment) {
    case Environment::local:
        return QStringLiteral("local");
    case Environment::production:
        break;
    }
    return QStringLiteral("production");
}

AppConfig::Defaults AppConfig::defaults(Environment environment)
{
    const QUrl redirect(QStringLiteral("kavri://auth-callback"));
    if (environment == Environment::local) {
        return Defaults{QUrl(QStringLiteral("http://localhost:3000/api/v1")),
                        QUrl(QStringLiteral("http://127.0.0.1:54321")), kLocalAnonKey, redirect,
                        QUrl(QStringLiteral("http://localhost:3000/account"))};
    }
    // Deployment values chosen when the build was configured; the anonymous key is empty unless a
    // deployment was named, which leaves the build without a hosted account.
    return Defaults{QUrl(BundleInfo::productionAPIBaseURL()), QUrl(BundleInfo::productionSupabaseURL()),
                    BundleInfo::productionSupabaseAnonKey(), redirect,
                    QUrl(BundleInfo::productionAccountURL())};
}
