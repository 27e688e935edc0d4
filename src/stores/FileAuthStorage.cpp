/*
 * Maps each key to one file in the storage folder and reads, writes or deletes that file,
 * reporting failures through an optional error string. Writing goes through SecretStore's private
 * folder and file helpers. Reading and removing use QFile directly, and both treat a missing file
 * as nothing stored rather than as an error.
 */
#include "stores/FileAuthStorage.h"

#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// A null `error` means the caller does not want the text; every failure path writes through here,
// so none of them dereferences it.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

FileAuthStorage::FileAuthStorage(const QString& directory)
    : m_directory(directory.isEmpty() ? defaultDirectory() : directory)
{}

QString FileAuthStorage::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When Qt reports no generic data location (an empty string), this falls back to
    // ~/.local/share, so the result is not rooted at "/" alone.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Kavri/auth");
}

QString FileAuthStorage::filePath(const QString& key) const
{
    QString name = key;
    // Example: key "user:42/token" becomes "user_42_token.bin" inside the folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return m_directory + QLatin1Char('/') + name + QStringLiteral(".bin");
}

bool FileAuthStorage::store(const QString& key, const QByteArray& value, QString* error) const
{
    // The folder is ensured on every store, so a store made after the folder was deleted recreates
    // it; a failure here returns before any file is written.
    if (const auto failure = SecretStore::ensurePrivateFolder(m_directory)) {
        setError(error, *failure);
        return false;
    }
    if (const auto failure = SecretStore::writePrivateFile(filePath(key), value)) {
        setError(error, *failure);
        return false;
    }
    return true;
}

std::optional<QByteArray> FileAuthStorage::retrieve(const QString& key, QString* error) const
{
    // Cleared first, so a nullopt paired with an empty error means "not stored" rather than
    // carrying a stale message from an earlier call.
    setError(error, QString());
    QFile file(filePath(key));
    if (!QFileInfo::exists(file.fileName()))
        return std::nullopt;
    // Reached only when the file exists, so a failure here is a real read error and its text is
    // reported.
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

bool FileAuthStorage::remove(const QString& key, QString* error) const
{
    QFile file(filePath(key));
    // Removing a key that was never stored succeeds, so repeated removes of one key all return
    // true.
    if (!QFileInfo::exists(file.fileName()))
        return true;
    if (!file.remove()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}
