#pragma once

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

class AppSettings;

// The resolved configuration: which backend environment Kavri talks to and the endpoints and public
// key of the hosted account. Resolved once at start-up; holders keep their own copies and nothing
// writes it back. Resolving never fails: blank, placeholder or unparsable values fall back silently;
// an account, sign-in or hosted API address that is neither https nor on this machine falls back too,
// with a log line (the API base receives the access token with every hosted message).
struct AppConfig
{
    enum class Environment
    {
        local,
        production
    };

    Environment environment = Environment::production;
    QUrl kavriAPIBaseURL;
    QUrl supabaseURL;
    QString supabaseAnonKey;
    QUrl authRedirectURL;
    QUrl accountURL;

    // Where load() looks each key up, in this order: the user settings, the process environment, the
    // build's information table. Every member left empty means the real source.
    struct Sources
    {
        const AppSettings* settings = nullptr;
        std::optional<QProcessEnvironment> environment;
        std::optional<QHash<QString, QVariant>> info;
    };

    static AppConfig load();
    static AppConfig load(const Sources& sources);

    // True when the anonymous key holds something besides white space.
    bool isAuthConfigured() const;

    static QString rawValue(Environment environment);

    bool operator==(const AppConfig&) const = default;

private:
    struct Defaults
    {
        QUrl kavriAPIBaseURL;
        QUrl supabaseURL;
        QString supabaseAnonKey;
        QUrl authRedirectURL;
        QUrl accountURL;
    };
    class Resolver;

    static Defaults defaults(Environment environment);
};

inline size_t qHash(AppConfig::Environment environment, size_t seed = 0)
{
    return qHash(AppConfig::rawValue(environment), seed);
}
