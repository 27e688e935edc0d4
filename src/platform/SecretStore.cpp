#include "platform/SecretStore.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Far more than any key or session a key file holds.
constexpr qint64 keyFileLimit = qint64(1) << 20;

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The keyring's jobs run on a thread of their own: a job's D-Bus and libsecret work (and, without a
// session bus, starting one) takes from tens to hundreds of milliseconds that the window's first frame
// and its input must not wait for. One thread serves the whole process because QtKeychain queues its
// jobs through one object that stays on the thread that first ran a job.
constexpr int keyringEndWaitMs = 300;

QThread* keyringThread()
{
    static QThread* const thread = [] {
        auto* started = new QThread;
        started->setObjectName(QStringLiteral("keyring"));
        started->start();
        // A job still waiting on a prompt does not hold the thread: its event loop ends at once. A
        // call stuck inside the keyring's library is left behind: the thread object is never deleted.
        qAddPostRoutine([] {
            keyringThread()->quit();
            keyringThread()->wait(QDeadlineTimer(keyringEndWaitMs));
        });
        return started;
    }();
    return thread;
}

} // namespace

SecretStore::SecretStore(QObject* parent) : SecretStore(Options{}, parent) {}

SecretStore::SecretStore(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    if (m_options.fallbackFolder.isEmpty()) {
        m_options.fallbackFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   QStringLiteral("/Kavri/keys");
    }
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &SecretStore::onTimeout);
}

SecretStore::~SecretStore()
{
    flush();
}

void SecretStore::read(const QString& key, QObject* context, ReadDone done)
{
    Operation read;
    read.kind = Operation::Kind::read;
    read.key = key;
    read.context = context;
    read.hasContext = context != nullptr;
    read.done = std::move(done);
    enqueue(std::move(read));
}

void SecretStore::readFirst(const QString& key)
{
    // Only a read still waiting its turn can move; writes keep their order among themselves.
    for (qsizetype i = 1; i < m_queue.size(); ++i) {
        if (m_queue.at(i).kind == Operation::Kind::read && m_queue.at(i).key == key) {
            m_queue.move(i, 0);
            return;
        }
    }
}

bool SecretStore::isReadQueued(const QString& key) const
{
    if (m_running && m_running->kind == Operation::Kind::read && m_running->key == key)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [&key](const Operation& op) {
        return op.kind == Operation::Kind::read && op.key == key;
    });
}

void SecretStore::write(const QString& key, const QString& value)
{
    if (value.isEmpty()) {
        remove(key);
        return;
    }
    Operation write;
    write.kind = Operation::Kind::write;
    write.key = key;
    write.value = value;
    enqueue(std::move(write));
}

void SecretStore::remove(const QString& key)
{
    Operation removal;
    removal.kind = Operation::Kind::remove;
    removal.key = key;
    enqueue(std::move(removal));
}

bool SecretStore::hasPendingWrites() const
{
    return !m_pendingCounts.isEmpty();
}

void SecretStore::enqueue(Operation operation)
{
    if (operation.kind != Operation::Kind::read) {
        // Only the newest value of a key matters: a write still waiting its turn is replaced, so a
        // keyring busy with a prompt does not collect one write per burst of typing.
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->kind != Operation::Kind::read && it->key == operation.key) {
                --m_pendingCounts[it->key];
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
        m_pendingValues.insert(operation.key, operation.kind == Operation::Kind::write
                                                  ? std::optional<QString>(operation.value)
                                                  : std::nullopt);
        ++m_pendingCounts[operation.key];
    }
    m_queue.enqueue(std::move(operation));
    if (!m_running)
        startNext();
}

void SecretStore::startNext()
{
    while (!m_running && !m_queue.isEmpty()) {
        // A job that timed out still holds the keyring (QtKeychain runs one job at a time): reads
        // answer from what is known without it, writes wait their turn.
        const bool keyringHeld = m_staleJob != nullptr;
        if (keyringHeld && m_queue.head().kind != Operation::Kind::read && !m_options.fileOnly &&
            !m_keyringRefusedWrite)
            return;
        m_running = m_queue.dequeue();
        const Operation& op = *m_running;
        const bool skipKeyring =
            m_options.fileOnly || keyringHeld || (op.kind != Operation::Kind::read && m_keyringRefusedWrite);
        if (skipKeyring) {
            const Operation done = *m_running;
            m_running.reset();
            if (done.kind == Operation::Kind::read)
                finishRead(done, false, std::nullopt);
            else
                finishWrite(done, false, QString());
            continue;
        }
        if (!SessionBus::mayBeReached()) {
            // Every keyring QtKeychain speaks to is a service on the session bus: without one there is
            // no keyring at all, which holds nothing, so a read finds nothing (and is not worth asking
            // again) while a write goes to the key file.
            finishRunning(false, true, QStringLiteral("no session bus"), QString());
            return;
        }
        QKeychain::Job* job = nullptr;
        switch (op.kind) {
        case Operation::Kind::read:
            job = new QKeychain::ReadPasswordJob(m_options.service);
            break;
        case Operation::Kind::write: {
            auto* write = new QKeychain::WritePasswordJob(m_options.service);
            write->setTextData(op.value);
            job = write;
            break;
        }
        case Operation::Kind::remove:
            job = new QKeychain::DeletePasswordJob(m_options.service);
            break;
        }
        // This store deletes the job once it has read its answer; the job's own thread emits the
        // answer, which reaches this store queued, or never when the store is gone.
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(op.key);
        m_runningJob = job;
        connect(job, &QKeychain::Job::finished, this, &SecretStore::onJobFinished, Qt::QueuedConnection);
        job->moveToThread(keyringThread());
        m_timeout.start(m_options.keyringTimeoutMs);
        QMetaObject::invokeMethod(
            job, [job] { job->start(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_running && m_queue.isEmpty() && m_pendingCounts.isEmpty())
        Q_EMIT writesSettled();
}

void SecretStore::onJobFinished(QKeychain::Job* job)
{
    // The job has finished on its thread and is touched there no more: it is read here, then it goes.
    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    QString text;
    if (error == QKeychain::NoError && job == m_runningJob && m_running &&
        m_running->kind == Operation::Kind::read)
        text = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
    job->deleteLater();
    // A job that outlived its time-out finishes into nothing: its operation was settled already.
    if (job == m_staleJob) {
        m_staleJob = nullptr;
        if (!m_running)
            startNext();
        return;
    }
    if (job != m_runningJob)
        return;
    // No keyring on the desktop at all holds nothing: a read of it is answered, with nothing found.
    const bool noKeyring = error == QKeychain::NoBackendAvailable;
    if (noKeyring && m_running && m_running->kind == Operation::Kind::read)
        kavriLog(QStringLiteral("[SecretStore] no keyring to read ") + m_running->key +
                 QStringLiteral(" from"));
    finishRunning(error == QKeychain::NoError, error == QKeychain::EntryNotFound || noKeyring, errorText,
                  text);
}

void SecretStore::onTimeout()
{
    if (!m_runningJob)
        return;
    m_staleJob = m_runningJob;
    finishRunning(false, false, QStringLiteral("timed out"), QString());
}

void SecretStore::finishRunning(bool succeeded, bool notFound, const QString& error, const QString& text)
{
    m_timeout.stop();
    m_runningJob = nullptr;
    const Operation done = *m_running;
    m_running.reset();
    if (done.kind == Operation::Kind::read) {
        if (!succeeded && !notFound) {
            kavriLog(QStringLiteral("[SecretStore] keyring could not read ") + done.key +
                     QStringLiteral(": ") + error);
        }
        finishRead(done, succeeded || notFound, succeeded ? std::optional<QString>(text) : std::nullopt);
    } else {
        // Removing what is not there is a removal all the same.
        finishWrite(done, succeeded || (notFound && done.kind == Operation::Kind::remove), error);
    }
    startNext();
}

void SecretStore::finishRead(const Operation& read, bool keyringAnswered,
                             const std::optional<QString>& keyringValue)
{
    ReadResult result;
    if (m_pendingValues.contains(read.key)) {
        result.value = m_pendingValues.value(read.key);
    } else if (const FileCopy copy = readFile(read.key); copy.exists && copy.readable) {
        // The file holds what the keyring could not take, so it is newer than any keyring entry.
        result.value = copy.value;
    } else {
        result.value = keyringValue;
        result.answered = keyringAnswered || m_options.fileOnly;
    }
    if (!read.done)
        return;
    // Answers always arrive later than the call, never inside it.
    QObject* receiver = read.hasContext ? read.context.data() : this;
    if (!receiver)
        return;
    QTimer::singleShot(0, receiver, [done = read.done, result] { done(result); });
}

void SecretStore::finishWrite(const Operation& write, bool succeeded, const QString& error)
{
    const std::optional<QString> value =
        write.kind == Operation::Kind::write ? std::optional<QString>(write.value) : std::nullopt;
    if (succeeded) {
        removeFile(write.key);
        Q_EMIT stored(write.key);
    } else if (m_options.fileOnly) {
        if (value)
            reportFileWrite(write.key, writeFile(write.key, value));
        else
            removeFile(write.key);
    } else {
        if (!m_keyringRefusedWrite) {
            kavriLog(QStringLiteral("[SecretStore] keyring could not ") +
                     (value ? QStringLiteral("save ") : QStringLiteral("remove ")) + write.key +
                     QStringLiteral(" (") + error + QStringLiteral("); keeping it in ") +
                     m_options.fallbackFolder);
        }
        m_keyringRefusedWrite = true;
        reportFileWrite(write.key, writeFile(write.key, value));
    }
    releasePending(write.key);
}

void SecretStore::releasePending(const QString& key)
{
    auto it = m_pendingCounts.find(key);
    if (it == m_pendingCounts.end())
        return;
    if (--it.value() <= 0) {
        m_pendingCounts.erase(it);
        m_pendingValues.remove(key);
    }
}

void SecretStore::flush()
{
    if (hasPendingWrites()) {
        QEventLoop loop;
        connect(this, &SecretStore::writesSettled, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_options.shutdownWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!hasPendingWrites())
        return;
    // The keyring is still busy (a prompt nobody answered): the newest values go to the key files,
    // which reads prefer, so nothing typed is lost with the process.
    for (auto it = m_pendingValues.cbegin(); it != m_pendingValues.cend(); ++it) {
        kavriLog(QStringLiteral("[SecretStore] keyring still busy; keeping ") + it.key() +
                 QStringLiteral(" in ") + m_options.fallbackFolder);
        writeFile(it.key(), it.value());
    }
}

QString SecretStore::fallbackPath(const QString& key) const
{
    // Keys are our own fixed names ("api.anthropic"); keep any separator out of the file name anyway.
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return m_options.fallbackFolder + QLatin1Char('/') + name;
}

SecretStore::FileCopy SecretStore::readFile(const QString& key) const
{
    FileCopy copy;
    // Opened as a workspace file is: a pipe put at its name never blocks the start, and something far
    // larger than any key is not read.
    RegularFile file = RegularFile::open(fallbackPath(key));
    if (file.refusal() == RegularFile::Refusal::missing)
        return copy;
    copy.exists = true;
    const std::optional<QByteArray> data =
        file.isOpen() && file.size() <= keyFileLimit ? file.read(keyFileLimit + 1) : std::nullopt;
    if (!data || data->size() > keyFileLimit) {
        kavriLog(QStringLiteral("[SecretStore] cannot read ") + key +
                 QStringLiteral(": not a readable regular file of a key's size"));
        copy.readable = false;
        return copy;
    }
    if (!data->isEmpty())
        copy.value = QString::fromUtf8(*data);
    return copy;
}

std::optional<QString> SecretStore::writeFile(const QString& key, const std::optional<QString>& value)
{
    // A removal the keyring refused is recorded as an empty file, so its old entry stays hidden.
    if (m_options.fileOnly && !value) {
        removeFile(key);
        return std::nullopt;
    }
    std::optional<QString> error = ensurePrivateFolder(m_options.fallbackFolder);
    if (!error)
        error = writePrivateFile(fallbackPath(key), value.value_or(QString()).toUtf8());
    if (error)
        kavriLog(QStringLiteral("[SecretStore] cannot save ") + key + QStringLiteral(": ") + *error);
    return error;
}

void SecretStore::reportFileWrite(const QString& key, const std::optional<QString>& error)
{
    if (error)
        Q_EMIT notStored(key, *error);
    else
        Q_EMIT stored(key);
}

void SecretStore::removeFile(const QString& key)
{
    const QString path = fallbackPath(key);
    if (QFile::exists(path) && !QFile::remove(path))
        kavriLog(QStringLiteral("[SecretStore] cannot remove ") + key);
}

std::optional<QString> SecretStore::ensurePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Create each missing folder ourselves so every one of them is born owner-only.
    QStringList missing;
    QString probe = clean;
    while (!QFileInfo::exists(probe)) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            break;
        probe = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("Could not create the folder ") + folder + QStringLiteral(": ") +
                   QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!QFileInfo(clean).isDir())
        return clean + QStringLiteral(" is not a folder.");
    if (::chmod(QFile::encodeName(clean).constData(), 0700) != 0)
        return QStringLiteral("Could not restrict the folder ") + clean + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

std::optional<QString> SecretStore::writePrivateFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The temporary file gets owner-only permissions before the first byte lands in it; the rename
    // keeps them.
    if (!file.setPermissions(kOwnerFile)) {
        file.cancelWriting();
        return QStringLiteral("Could not restrict the permissions of ") + path;
    }
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
