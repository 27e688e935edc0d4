#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The hosted auth client's local storage: one file per key in a private folder ("auth" in Kavri's
// data folder by default). Values are opaque bytes. The folder is owner-only (0700, tightened when it
// already exists) and each file is written atomically with mode 0600 from the start. Only store()
// creates the folder. Logs nothing.
class FileAuthStorage
{
public:
    // `directory` empty: the default folder.
    explicit FileAuthStorage(const QString& directory = QString());

    static QString defaultDirectory();
    QString directory() const { return m_directory; }
    // The key with "/" and ":" turned into "_", plus ".bin", in the folder.
    QString filePath(const QString& key) const;

    // Each gives false (or nullopt) on failure and then puts the reason in `error` when given.
    bool store(const QString& key, const QByteArray& value, QString* error = nullptr) const;
    // nullopt with an empty `error` when nothing is stored under the key.
    std::optional<QByteArray> retrieve(const QString& key, QString* error = nullptr) const;
    bool remove(const QString& key, QString* error = nullptr) const;

private:
    QString m_directory;
};
