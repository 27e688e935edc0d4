#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include <qt6keychain/keychain.h>

// Where Kavri keeps secrets (provider keys): the desktop keyring through QtKeychain, and a private
// key file (mode 0600 in a 0700 folder under the data folder) whenever the keyring cannot take a
// write. Secrets never go to the settings file or to a log line; failures are logged by key name only.
//
// Nothing here blocks the UI thread while the keyring works: the keyring's jobs run on a thread of
// their own, reads answer through a callback on the caller's thread, and
// every keyring operation runs one after another, so a locked keyring raises one unlock prompt, not
// one per key. An operation may wait on such a prompt, that is on the user, up to the keyring timeout.
//
// A key file exists only while the keyring lacks the newest value: it is written when a keyring write
// fails and removed by the next keyring write that succeeds, so a read prefers it to the keyring's
// entry. An empty key file records a removal the keyring refused. Once a keyring write has failed,
// later writes of the same run go straight to the file instead of raising the desktop's prompt again.
class SecretStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretStore)

public:
    struct Options
    {
        // The keyring's service name for every entry.
        QString service = QStringLiteral("Kavri");
        // The fallback folder; empty means "keys" in Kavri's data folder.
        QString fallbackFolder;
        // How long one keyring operation may take; it may be waiting for the user at a prompt.
        int keyringTimeoutMs = 60000;
        // How long destruction (quitting) waits for keyring writes before keeping them in files; well
        // inside the deadline by which the process ends (ExitDeadline::teardownLimit).
        int shutdownWaitMs = 1000;
        // Skip the keyring (tests of the file fallback on a machine with one).
        bool fileOnly = false;
    };

    struct ReadResult
    {
        // The secret, or nullopt when none is stored.
        std::optional<QString> value;
        // False when neither the keyring nor a key file could answer (a refusal or a time-out): the
        // secret may exist and is worth asking for again later. A desktop without any keyring (no
        // session bus, no keyring service) answers: it holds nothing.
        bool answered = true;
    };
    using ReadDone = std::function<void(const ReadResult& result)>;

    explicit SecretStore(QObject* parent = nullptr);
    explicit SecretStore(Options options, QObject* parent = nullptr);
    ~SecretStore() override;

    QString fallbackFolder() const { return m_options.fallbackFolder; }

    // Reads the secret under `key` and hands it to `done` on this thread, later, and only while
    // `context` exists. A value written but not yet in the keyring is what the read gives.
    void read(const QString& key, QObject* context, ReadDone done);
    // Moves a read of `key` that is still waiting its turn ahead of every other waiting operation (the
    // one under way finishes first).
    void readFirst(const QString& key);
    // A read of `key` is under way or waiting its turn.
    bool isReadQueued(const QString& key) const;
    // Stores `value` under `key`; an empty value removes the entry.
    void write(const QString& key, const QString& value);
    void remove(const QString& key);

    bool hasPendingWrites() const;
    // Waits, at most the shutdown wait, until every queued write has finished; a write still pending
    // after that is kept in its key file so it survives the process.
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
    // The newest value of `key` is stored (in the keyring or its key file).
    void stored(const QString& key);
    // Neither the keyring nor the key file took the newest value of `key`: it lives only in memory.
    // `reason` is the system's, for the user; it never holds the value.
    void notStored(const QString& key, const QString& reason);

private:
    struct Operation
    {
        enum class Kind
        {
            read,
            write,
            remove
        };
        Kind kind = Kind::read;
        QString key;
        QString value;
        QPointer<QObject> context;
        bool hasContext = false;
        ReadDone done;
    };
    struct FileCopy
    {
        bool exists = false;
        std::optional<QString> value; // nullopt: a recorded removal
        bool readable = true;
    };

    void enqueue(Operation operation);
    void startNext();
    void onJobFinished(QKeychain::Job* job);
    void onTimeout();
    void finishRunning(bool succeeded, bool notFound, const QString& error, const QString& text);
    void finishRead(const Operation& read, bool keyringAnswered, const std::optional<QString>& keyringValue);
    void finishWrite(const Operation& write, bool succeeded, const QString& error);
    void releasePending(const QString& key);
    QString fallbackPath(const QString& key) const;
    FileCopy readFile(const QString& key) const;
    // The reason when the file could not be written.
    std::optional<QString> writeFile(const QString& key, const std::optional<QString>& value);
    // Tells whether the write of `key` into its file went through.
    void reportFileWrite(const QString& key, const std::optional<QString>& error);
    void removeFile(const QString& key);

    Options m_options;
    QQueue<Operation> m_queue;
    std::optional<Operation> m_running;
    // Jobs live on the keyring thread; these pointers only name them until their answer arrives.
    QKeychain::Job* m_runningJob = nullptr;
    QKeychain::Job* m_staleJob = nullptr;
    QTimer m_timeout;
    bool m_keyringRefusedWrite = false;
    // The latest value asked for per key while its write is still pending (nullopt: removal).
    QHash<QString, std::optional<QString>> m_pendingValues;
    QHash<QString, int> m_pendingCounts;
};
