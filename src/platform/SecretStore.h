#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>

#include <optional>

namespace QKeychain {
class Job;
}

// Where Kavri keeps secrets (provider keys): the desktop keyring through QtKeychain when one answers,
// otherwise one file per secret, mode 0600, in a 0700 folder under the data folder. Which of the two
// serves is decided once, by the first read. Secrets never go to the settings file or to a log line;
// failures are logged by key name only.
//
// Reads block briefly (start-up only): a keyring read waits in a local event loop bounded by a timeout.
// Keyring writes run one after another in the order they were asked for; read() sees a pending write.
// Destroying the store waits, bounded, for writes still in flight so a just-typed key is not lost.
class SecretStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretStore)

public:
    enum class Backend
    {
        keyring,
        file
    };

    struct Options
    {
        // The keyring's service name for every entry.
        QString service = QStringLiteral("Kavri");
        // The fallback folder; empty means "keys" in Kavri's data folder.
        QString fallbackFolder;
        // How long a keyring operation may keep start-up or shutdown waiting.
        int keyringTimeoutMs = 3000;
        // Skip the keyring (tests of the file fallback on a machine with one).
        bool fileOnly = false;
    };

    explicit SecretStore(QObject* parent = nullptr);
    explicit SecretStore(Options options, QObject* parent = nullptr);
    ~SecretStore() override;

    Backend backend();
    QString fallbackFolder() const { return m_options.fallbackFolder; }

    // The secret stored under `key`, or nullopt when none is (or it cannot be read).
    std::optional<QString> read(const QString& key);
    // Stores `value` under `key`; an empty value removes the entry.
    void write(const QString& key, const QString& value);
    void remove(const QString& key);

    bool hasPendingWrites() const { return m_running || !m_queue.isEmpty(); }
    // Waits (bounded by the keyring timeout) until every queued write has finished.
    void flush();

    // Owner-only folders and files, shared with other stores that keep secrets in files.
    // Creates `path` with missing parents, mode 0700 for each folder it makes, and tightens the final
    // folder to 0700 when it already exists. Gives an error text on failure.
    static std::optional<QString> ensurePrivateFolder(const QString& path);
    // Writes `data` to `path` atomically (temporary file, then rename) with mode 0600 set before any
    // byte is written. Gives an error text on failure.
    static std::optional<QString> writePrivateFile(const QString& path, const QByteArray& data);

Q_SIGNALS:
    // Every queued write has finished.
    void writesSettled();

private:
    struct Operation
    {
        QString key;
        std::optional<QString> value; // nullopt: delete
    };

    void decideBackend();
    void enqueue(const QString& key, std::optional<QString> value);
    void startNext();
    void onJobFinished(QKeychain::Job* job);
    QString fallbackPath(const QString& key) const;
    std::optional<QString> readFile(const QString& key) const;
    void writeFile(const QString& key, const std::optional<QString>& value);

    Options m_options;
    std::optional<Backend> m_backend;
    QQueue<Operation> m_queue;
    std::optional<Operation> m_running;
    // The latest value asked for per key while its write is still pending.
    QHash<QString, std::optional<QString>> m_pendingValues;
    QHash<QString, int> m_pendingCounts;
};
