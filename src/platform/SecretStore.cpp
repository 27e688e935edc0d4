#include "platform/SecretStore.h"

#include "platform/Log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs a keychain job and waits for it in a local event loop, at most `timeoutMs`. The job deletes
// itself once it finishes, also when the wait gave up on it first.
struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

JobOutcome runReadJob(const QString& service, const QString& key, int timeoutMs)
{
    JobOutcome outcome;
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        outcome.finished = true;
        outcome.error = j->error();
        outcome.errorString = j->errorString();
        outcome.text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

} // namespace

SecretStore::SecretStore(QObject* parent) : SecretStore(Options{}, parent) {}

SecretStore::SecretStore(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    if (m_options.fallbackFolder.isEmpty()) {
        m_options.fallbackFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   QStringLiteral("/Kavri/keys");
    }
    if (m_options.fileOnly)
        m_backend = Backend::file;
}

SecretStore::~SecretStore()
{
    flush();
}

SecretStore::Backend SecretStore::backend()
{
    decideBackend();
    return *m_backend;
}

void SecretStore::decideBackend()
{
    if (m_backend)
        return;
    // A keyring "answers" when a read comes back with a value or with "no such entry"; no bus, no
    // Secret Service, a refusal or a timeout all mean the file fallback for this run.
    const JobOutcome probe =
        runReadJob(m_options.service, QStringLiteral("kavri.probe"), m_options.keyringTimeoutMs);
    const bool answers =
        probe.finished && (probe.error == QKeychain::NoError || probe.error == QKeychain::EntryNotFound);
    m_backend = answers ? Backend::keyring : Backend::file;
    if (!answers) {
        kavriLog(QStringLiteral("[SecretStore] no keyring available (") +
                 (probe.finished ? probe.errorString : QStringLiteral("timed out")) +
                 QStringLiteral("); keeping secrets in ") + m_options.fallbackFolder);
    }
}

std::optional<QString> SecretStore::read(const QString& key)
{
    if (m_pendingValues.contains(key))
        return m_pendingValues.value(key);
    decideBackend();
    if (*m_backend == Backend::file)
        return readFile(key);
    const JobOutcome outcome = runReadJob(m_options.service, key, m_options.keyringTimeoutMs);
    if (!outcome.finished) {
        kavriLog(QStringLiteral("[SecretStore] keyring read of ") + key + QStringLiteral(" timed out"));
        return std::nullopt;
    }
    if (outcome.error == QKeychain::NoError)
        return outcome.text;
    if (outcome.error != QKeychain::EntryNotFound) {
        kavriLog(QStringLiteral("[SecretStore] keyring read of ") + key + QStringLiteral(" failed: ") +
                 outcome.errorString);
    }
    return std::nullopt;
}

void SecretStore::write(const QString& key, const QString& value)
{
    if (value.isEmpty())
        enqueue(key, std::nullopt);
    else
        enqueue(key, value);
}

void SecretStore::remove(const QString& key)
{
    enqueue(key, std::nullopt);
}

void SecretStore::enqueue(const QString& key, std::optional<QString> value)
{
    decideBackend();
    if (*m_backend == Backend::file) {
        writeFile(key, value);
        return;
    }
    m_pendingValues.insert(key, value);
    ++m_pendingCounts[key];
    m_queue.enqueue(Operation{key, std::move(value)});
    if (!m_running)
        startNext();
}

void SecretStore::startNext()
{
    if (m_queue.isEmpty()) {
        Q_EMIT writesSettled();
        return;
    }
    m_running = m_queue.dequeue();
    QKeychain::Job* job = nullptr;
    if (m_running->value) {
        auto* write = new QKeychain::WritePasswordJob(m_options.service);
        write->setTextData(*m_running->value);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(m_options.service);
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_running->key);
    connect(job, &QKeychain::Job::finished, this, &SecretStore::onJobFinished);
    job->start();
}

void SecretStore::onJobFinished(QKeychain::Job* job)
{
    const Operation done = *m_running;
    m_running.reset();
    const bool deleting = !done.value;
    if (job->error() != QKeychain::NoError && !(deleting && job->error() == QKeychain::EntryNotFound)) {
        kavriLog(QStringLiteral("[SecretStore] keyring could not ") +
                 (deleting ? QStringLiteral("remove ") : QStringLiteral("save ")) + done.key +
                 QStringLiteral(": ") + job->errorString());
    }
    if (--m_pendingCounts[done.key] == 0) {
        m_pendingCounts.remove(done.key);
        m_pendingValues.remove(done.key);
    }
    startNext();
}

void SecretStore::flush()
{
    if (!hasPendingWrites())
        return;
    QEventLoop loop;
    connect(this, &SecretStore::writesSettled, &loop, &QEventLoop::quit);
    QTimer::singleShot(m_options.keyringTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (hasPendingWrites())
        kavriLog(QStringLiteral("[SecretStore] keyring writes still pending after waiting"));
}

QString SecretStore::fallbackPath(const QString& key) const
{
    // Keys are our own fixed names ("api.anthropic"); keep any separator out of the file name anyway.
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return m_options.fallbackFolder + QLatin1Char('/') + name;
}

std::optional<QString> SecretStore::readFile(const QString& key) const
{
    QFile file(fallbackPath(key));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        kavriLog(QStringLiteral("[SecretStore] cannot read ") + key + QStringLiteral(": ") +
                 file.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

void SecretStore::writeFile(const QString& key, const std::optional<QString>& value)
{
    const QString path = fallbackPath(key);
    if (!value) {
        if (QFile::exists(path) && !QFile::remove(path))
            kavriLog(QStringLiteral("[SecretStore] cannot remove ") + key);
        return;
    }
    if (const auto error = ensurePrivateFolder(m_options.fallbackFolder)) {
        kavriLog(QStringLiteral("[SecretStore] cannot save ") + key + QStringLiteral(": ") + *error);
        return;
    }
    if (const auto error = writePrivateFile(path, value->toUtf8()))
        kavriLog(QStringLiteral("[SecretStore] cannot save ") + key + QStringLiteral(": ") + *error);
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
