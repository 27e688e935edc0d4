#include "stores/WorkspaceStore.h"

#include "platform/AppSettings.h"
#include "platform/BackgroundTask.h"
#include "platform/DelayedJob.h"
#include "platform/DiskLanes.h"
#include "platform/FolderBookmark.h"
#include "platform/Log.h"
#include "platform/StandardPath.h"
#include "platform/StoredSettings.h"
#include "stores/ClaudeCodeMemorySync.h"
#include "stores/FileTreeScanner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// One saved workspace: its id and the Base64 text of its folder bookmark.
struct StoredWorkspace
{
    QString id;
    QByteArray bookmarkData;
};

// Each top-level object of a list whose whole text is not valid JSON (a trailing comma, a cut-off
// end, stray text between records): every `{...}` directly inside the outer `[` that parses by itself.
std::vector<Json> salvageRecords(const QByteArray& bytes)
{
    std::vector<Json> records;
    qsizetype i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes.at(i))))
        ++i;
    if (i >= bytes.size() || bytes.at(i) != '[')
        return records;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype recordStart = -1;
    for (; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (depth == 1 && c == '{')
                recordStart = i;
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
            if (depth == 1 && c == '}' && recordStart >= 0) {
                const QByteArray text = bytes.mid(recordStart, i - recordStart + 1);
                Json record = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
                if (record.is_object())
                    records.push_back(std::move(record));
                recordStart = -1;
            }
            if (depth <= 0)
                break;
        }
    }
    return records;
}

// Keeps the text of an unreadable list under a key beside it, once per distinct text, so that the
// next save (which writes the records that could be read) loses nothing.
void keepUnreadableText(AppSettings& settings, const QString& text)
{
    QString key = QString(SettingsKeys::workspacesUnreadable);
    for (int n = 2;; ++n) {
        const std::optional<QString> kept = settings.string(key);
        if (!kept || kept->isEmpty())
            break;
        if (*kept == text)
            return;
        key = QString(SettingsKeys::workspacesUnreadable) + QLatin1Char('.') + QString::number(n);
    }
    settings.setValue(key, text);
    kavriLog(QStringLiteral("[WorkspaceStore] the saved workspace list is not a valid JSON list (%1 bytes); "
                            "its text is kept under %2 and the records that could be read are used")
                 .arg(text.toUtf8().size())
                 .arg(key));
}

// The saved records under "workspaces.v1", kept as raw JSON values so that a record this version
// cannot read is written back exactly as it was (keys, values and key order) instead of being dropped.
// A list that is not valid JSON as a whole is kept aside first (see keepUnreadableText).
std::vector<Json> loadStoredWorkspaces(AppSettings& settings)
{
    const QVariant value = settings.value(SettingsKeys::workspaces);
    const QByteArray bytes =
        value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    if (bytes.trimmed().isEmpty())
        return {};
    Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array()) {
        keepUnreadableText(settings, QString::fromUtf8(bytes));
        return salvageRecords(bytes);
    }
    return std::vector<Json>(std::make_move_iterator(doc.begin()), std::make_move_iterator(doc.end()));
}

std::optional<StoredWorkspace> decode(const Json& record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto id = record.find("id");
    const auto bookmark = record.find("bookmarkData");
    if (id == record.end() || !id->is_string() || bookmark == record.end() || !bookmark->is_string())
        return std::nullopt;
    const std::string& base64 = bookmark->get_ref<const std::string&>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return StoredWorkspace{QString::fromStdString(id->get_ref<const std::string&>()), decoded.decoded};
}

Json encode(const StoredWorkspace& stored)
{
    Json record = Json::object();
    record["id"] = stored.id.toStdString();
    record["bookmarkData"] = stored.bookmarkData.toBase64().toStdString();
    return record;
}

void saveStoredWorkspaces(AppSettings& settings, const std::vector<Json>& records)
{
    std::string text;
    try {
        text = Json(records).dump();
    } catch (const Json::exception&) {
        return; // nothing is written when the list cannot be encoded
    }
    settings.setValue(SettingsKeys::workspaces, QString::fromStdString(text));
}

QString lastPathComponent(const QString& standardizedPath)
{
    if (standardizedPath == QLatin1String("/"))
        return standardizedPath;
    return standardizedPath.mid(standardizedPath.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<WorkspaceStoreError> validateWorkspaceName(const QString& name, QString& trimmed)
{
    trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return WorkspaceStoreError::emptyWorkspaceName();
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        trimmed.contains(QLatin1Char('/')) || trimmed.contains(QChar(u'\0')))
        return WorkspaceStoreError::invalidWorkspaceName();
    return std::nullopt;
}

// Whether anything at all (a dangling link included) sits at the path.
bool existsNoFollow(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Scans have threads of their own, two for each mount: a folder that is slow to list (a network mount)
// holds up other scans of its mount at most, never the file reads and previews of the shared pool nor
// the scans of another mount. Never deleted: a QThreadPool waits for its jobs when it goes, and a scan
// stuck in a folder that stopped answering never reaches its stop flag, so a store (and the process)
// that waited for it would never end.
DiskLanes& scanLanes()
{
    static DiskLanes* const lanes =
        new DiskLanes(QStringLiteral("kavri-tree-scan"), WorkspaceStore::scanThreads);
    return *lanes;
}

// The answers of the saved folders' bookmarks, filled in on workers while the start waits for them.
struct RestoreAnswers
{
    explicit RestoreAnswers(size_t count) : answered(count, false), resolved(count) {}

    void give(size_t index, const std::optional<FolderBookmark::Resolution>& resolution)
    {
        const QMutexLocker locker(&lock);
        resolved[index] = resolution;
        answered[index] = true;
        changed.wakeAll();
    }

    QMutex lock;
    QWaitCondition changed;
    std::vector<bool> answered;
    std::vector<std::optional<FolderBookmark::Resolution>> resolved;
};

} // namespace

WorkspaceStore::WorkspaceStore(AppSettings& settings, QObject* parent)
    : WorkspaceStore(settings, FolderBookmark::resolve, parent)
{}

WorkspaceStore::WorkspaceStore(AppSettings& settings, BookmarkResolve resolve, QObject* parent)
    : QObject(parent), m_settings(settings), m_resolve(std::move(resolve)),
      m_treeScan([ignored = FileSystemNode::ignoredNames()](const QUrl& root, int depth,
                                                            const std::atomic_bool& stop) {
          return FileTreeScanner(ignored, &stop).scan(root, depth);
      })
{
    restore();
    // Scanning may not change the list, but iterate over a copy all the same.
    const QList<Workspace> restored = m_workspaces;
    for (const Workspace& workspace : restored) {
        if (workspace.answering)
            loadTree(workspace);
        else
            storeTree(workspace.id, FileSystemNode(workspace.url, true));
    }
}

WorkspaceStore::~WorkspaceStore()
{
    // Scans still running end at their next folder entry, or are left behind in a listing that does
    // not return; their results find nobody to deliver to. Nothing waits for them.
    for (const auto& stop : std::as_const(m_scansByWorkspace))
        stop->store(true);
}

bool WorkspaceStore::waitForScans(int msecs)
{
    return scanLanes().waitForDone(msecs);
}

void WorkspaceStore::restore()
{
    std::vector<StoredWorkspace> records;
    for (const Json& record : loadStoredWorkspaces(m_settings)) {
        if (std::optional<StoredWorkspace> stored = decode(record))
            records.push_back(std::move(*stored)); // a record that does not decode is kept as saved
    }
    // Each bookmark is resolved on the lane of the mount its folder is on: a stat of a folder on a mount
    // that stopped answering never returns, and must neither hold this thread nor the other folders.
    const auto answers = std::make_shared<RestoreAnswers>(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const QString path = FolderBookmark::recordedPath(records[i].bookmarkData);
        if (path.isEmpty()) {
            answers->give(i, std::nullopt);
            continue;
        }
        BackgroundTask::run(
            this,
            [resolve = m_resolve, data = records[i].bookmarkData, answers, i] {
                const std::optional<FolderBookmark::Resolution> resolved = resolve(data);
                answers->give(i, resolved);
                return resolved;
            },
            [this, id = records[i].id](const std::optional<FolderBookmark::Resolution>& resolved) {
                takeLateResolution(id, resolved);
            },
            BackgroundTask::onDisk(path));
    }
    std::vector<bool> answered;
    std::vector<std::optional<FolderBookmark::Resolution>> resolved;
    {
        const QDeadlineTimer deadline(restoreWaitMs);
        QMutexLocker locker(&answers->lock);
        while (std::find(answers->answered.begin(), answers->answered.end(), false) !=
               answers->answered.end()) {
            if (!answers->changed.wait(&answers->lock, deadline))
                break;
        }
        answered = answers->answered;
        resolved = answers->resolved;
    }

    QList<Workspace> restored;
    for (size_t i = 0; i < records.size(); ++i) {
        const StoredWorkspace& stored = records[i];
        Workspace workspace;
        workspace.id = stored.id;
        if (!answered[i]) {
            // Listed as it was saved, as not answering, until its folder answers.
            const QString path = FolderBookmark::recordedPath(stored.bookmarkData);
            kavriLog(QStringLiteral("[WorkspaceStore] the folder of id=") + stored.id +
                     QStringLiteral(" does not answer"));
            workspace.url = QUrl::fromLocalFile(path);
            workspace.name = lastPathComponent(StandardPath::ofUrl(workspace.url));
            workspace.answering = false;
            restored.append(workspace);
            continue;
        }
        if (!resolved[i]) {
            kavriLog(QStringLiteral("[WorkspaceStore] bookmark resolve failed for id=") + stored.id);
            continue;
        }
        // A stale bookmark is used as it stands and not renewed.
        if (!FolderBookmark::startAccessing(resolved[i]->url)) {
            kavriLog(QStringLiteral("[WorkspaceStore] startAccessing failed for ") +
                     resolved[i]->url.toLocalFile());
            continue;
        }
        workspace.name = lastPathComponent(StandardPath::ofUrl(resolved[i]->url));
        workspace.url = resolved[i]->url;
        restored.append(workspace);
    }
    m_workspaces = restored;
}

void WorkspaceStore::takeLateResolution(const QString& workspaceID,
                                        const std::optional<FolderBookmark::Resolution>& resolved)
{
    const auto waiting =
        std::find_if(m_workspaces.begin(), m_workspaces.end(), [&](const Workspace& workspace) {
            return workspace.id == workspaceID && !workspace.answering;
        });
    if (waiting == m_workspaces.end())
        return; // answered in time, or removed meanwhile
    if (!resolved || !FolderBookmark::startAccessing(resolved->url)) {
        // Skipped as at a start where it had answered at once; its record stays saved.
        kavriLog(resolved ? QStringLiteral("[WorkspaceStore] startAccessing failed for ") +
                                resolved->url.toLocalFile()
                          : QStringLiteral("[WorkspaceStore] bookmark resolve failed for id=") + workspaceID);
        const Workspace gone = *waiting;
        m_workspaces.erase(waiting);
        Q_EMIT workspaceRemoved(gone);
        Q_EMIT workspacesChanged();
        if (m_treesByWorkspace.remove(workspaceID) > 0) {
            Q_EMIT treeRemoved(workspaceID);
            Q_EMIT treesByWorkspaceChanged();
        }
        return;
    }
    waiting->answering = true;
    waiting->name = lastPathComponent(StandardPath::ofUrl(resolved->url));
    waiting->url = resolved->url;
    const Workspace workspace = *waiting;
    Q_EMIT workspacesChanged();
    loadTree(workspace);
}

std::optional<FileSystemNode> WorkspaceStore::tree(const QString& workspaceID) const
{
    const auto it = m_treesByWorkspace.constFind(workspaceID);
    if (it == m_treesByWorkspace.constEnd())
        return std::nullopt;
    return *it;
}

bool WorkspaceStore::hasPendingRefresh(const QString& workspaceID) const
{
    return m_refreshTasksByWorkspace.contains(workspaceID);
}

bool WorkspaceStore::isLoadingTree(const QString& workspaceID) const
{
    return m_scansByWorkspace.contains(workspaceID);
}

std::optional<Workspace> WorkspaceStore::workspaceWithID(const QString& id) const
{
    for (const Workspace& workspace : m_workspaces) {
        if (workspace.id == id)
            return workspace;
    }
    return std::nullopt;
}

std::optional<Workspace> WorkspaceStore::workspaceContaining(const QUrl& url) const
{
    const QString path = StandardPath::ofUrl(url);
    for (const Workspace& workspace : m_workspaces) {
        // isSameOrInside treats a workspace at "/" as holding every path.
        if (StandardPath::isSameOrInside(path, workspace.id))
            return workspace;
    }
    return std::nullopt;
}

QUrl WorkspaceStore::defaultNewWorkspaceParent()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QUrl::fromLocalFile(StandardPath::standardized(documents + QStringLiteral("/Kavri")));
}

WorkspaceResult WorkspaceStore::addWorkspace(const QUrl& folderUrl)
{
    const QUrl url = StandardPath::standardizedUrl(folderUrl);
    const QString path = StandardPath::ofUrl(url);

    // Checked before the duplicate test: a listed workspace whose folder vanished cannot be re-added.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return WorkspaceResult::failure(WorkspaceStoreError::notDirectory(url));

    if (const std::optional<Workspace> existing = workspaceWithID(path))
        return WorkspaceResult::success(*existing);

    const FolderBookmark::Creation bookmark = FolderBookmark::create(url);
    if (!bookmark) {
        kavriLog(QStringLiteral("[WorkspaceStore] bookmark create failed: ") + bookmark.errorText);
        return WorkspaceResult::failure(WorkspaceStoreError::bookmarkCreateFailed(bookmark.errorText));
    }
    FolderBookmark::startAccessing(url);

    Workspace workspace;
    workspace.id = path;
    workspace.name = lastPathComponent(path);
    workspace.url = url;
    m_workspaces.append(workspace);
    Q_EMIT workspaceAdded(workspace);
    Q_EMIT workspacesChanged();

    loadTree(workspace);

    std::vector<Json> records = loadStoredWorkspaces(m_settings);
    // A record of this folder can still be saved when it did not resolve at start-up (the folder was
    // missing then and has come back): the new record replaces it, or the next start would list the
    // workspace twice.
    std::erase_if(records, [&](const Json& record) {
        const std::optional<StoredWorkspace> stored = decode(record);
        return stored && stored->id == path;
    });
    records.push_back(encode(StoredWorkspace{path, bookmark.data}));
    saveStoredWorkspaces(m_settings, records);

    if (m_settings.value(StoredSettings::memorySyncAutoNewWorkspaces) &&
        ClaudeCodeMemorySync::isClaudeCodeAvailable()) {
        // A failed automatic sync does no harm; the settings screen shows the real state.
        (void)ClaudeCodeMemorySync::enable(path);
    }
    return WorkspaceResult::success(workspace);
}

WorkspaceResult WorkspaceStore::createWorkspace(const QString& name, const QUrl& parentUrl)
{
    QString trimmed;
    if (const std::optional<WorkspaceStoreError> invalid = validateWorkspaceName(name, trimmed))
        return WorkspaceResult::failure(*invalid);

    const QUrl parent = StandardPath::standardizedUrl(parentUrl);
    const QString parentPath = StandardPath::ofUrl(parent);
    const QString targetPath = StandardPath::standardized(parentPath + QLatin1Char('/') + trimmed);
    const QUrl target = QUrl::fromLocalFile(targetPath);

    if (existsNoFollow(targetPath))
        return WorkspaceResult::failure(WorkspaceStoreError::workspaceAlreadyExists(target));

    const bool accessGranted = FolderBookmark::startAccessing(parent);
    const auto result = [&]() -> WorkspaceResult {
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(parentPath).toStdString(), error);
        if (error) {
            return WorkspaceResult::failure(
                WorkspaceStoreError::createWorkspaceFailed(target, QString::fromLocal8Bit(error.message())));
        }
        if (::mkdir(QFile::encodeName(targetPath).constData(), 0777) != 0) {
            return WorkspaceResult::failure(WorkspaceStoreError::createWorkspaceFailed(
                target, QString::fromLocal8Bit(std::strerror(errno))));
        }
        return addWorkspace(target);
    }();
    if (accessGranted)
        FolderBookmark::stopAccessing(parent);
    return result;
}

void WorkspaceStore::openWorkspace()
{
    ++m_pendingFolderChoices;
    Q_EMIT folderChoiceRequested(
        FolderChoiceRequest{QStringLiteral("Choose an existing workspace folder"), QStringLiteral("Open")});
}

void WorkspaceStore::takeChosenFolder(const std::optional<QUrl>& folder)
{
    if (m_pendingFolderChoices == 0)
        return;
    --m_pendingFolderChoices;
    if (folder && !folder->isEmpty())
        Q_EMIT workspaceOpened(addWorkspace(*folder));
}

void WorkspaceStore::removeWorkspace(const Workspace& workspace)
{
    FolderBookmark::stopAccessing(workspace.url);

    QList<Workspace> removed;
    for (qsizetype i = m_workspaces.size() - 1; i >= 0; --i) {
        if (m_workspaces.at(i).id == workspace.id)
            removed.prepend(m_workspaces.takeAt(i));
    }
    for (const Workspace& gone : removed)
        Q_EMIT workspaceRemoved(gone);
    if (!removed.isEmpty())
        Q_EMIT workspacesChanged();

    if (m_treesByWorkspace.remove(workspace.id) > 0) {
        Q_EMIT treeRemoved(workspace.id);
        Q_EMIT treesByWorkspaceChanged();
    }

    // A refresh still waiting, or a scan still running, would bring the forgotten folder's tree back.
    if (DelayedJob* pending = m_refreshTasksByWorkspace.take(workspace.id)) {
        pending->cancel();
        pending->deleteLater();
    }
    if (const auto running = m_scansByWorkspace.take(workspace.id))
        running->store(true);

    std::vector<Json> records = loadStoredWorkspaces(m_settings);
    std::erase_if(records, [&](const Json& record) {
        const std::optional<StoredWorkspace> stored = decode(record);
        return stored && stored->id == workspace.id;
    });
    saveStoredWorkspaces(m_settings, records);
}

void WorkspaceStore::loadTree(const Workspace& workspace)
{
    const QString workspaceID = workspace.id;
    const std::optional<Workspace> listed = workspaceWithID(workspaceID);
    if (listed && !listed->answering)
        return; // its scan starts once its folder answers
    auto stop = std::make_shared<std::atomic_bool>(false);
    if (const auto superseded = m_scansByWorkspace.value(workspaceID))
        superseded->store(true);
    m_scansByWorkspace.insert(workspaceID, stop);

    // The job holds plain values only (and a copy of the scan function): it never touches the store.
    BackgroundTask::run(
        this,
        [scan = m_treeScan, url = workspace.url](const BackgroundTask::StopFlag& stop) {
            return scan(url, treeDepth, stop);
        },
        [this, workspaceID, stop](const FileSystemNode& tree) {
            // Only the newest scan of a workspace that is still listed may store its tree.
            const auto newest = m_scansByWorkspace.constFind(workspaceID);
            if (newest == m_scansByWorkspace.constEnd() || *newest != stop)
                return;
            m_scansByWorkspace.erase(newest);
            storeTree(workspaceID, tree);
        },
        {scanLanes().poolFor(StandardPath::ofUrl(workspace.url)), stop});
}

void WorkspaceStore::storeTree(const QString& workspaceID, const FileSystemNode& tree)
{
    // The tree is stored before the version grows: whoever reacts to the version reads the new tree.
    m_treesByWorkspace.insert(workspaceID, tree);
    Q_EMIT treeChanged(workspaceID);
    Q_EMIT treesByWorkspaceChanged();
    ++m_refreshVersion;
    Q_EMIT refreshVersionChanged();
}

void WorkspaceStore::scheduleRefresh(const Workspace& workspace)
{
    DelayedJob*& job = m_refreshTasksByWorkspace[workspace.id];
    if (job)
        job->cancel();
    else
        job = new DelayedJob(m_refreshDelayMs, this); // owned by the store: it ends with the store
    job->setTimers(m_refreshTimers);
    job->setDelayMs(m_refreshDelayMs);
    job->schedule([this, workspace] {
        if (DelayedJob* finished = m_refreshTasksByWorkspace.take(workspace.id))
            finished->deleteLater();
        loadTree(workspace);
    });
}
