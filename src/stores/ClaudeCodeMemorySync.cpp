#include "stores/ClaudeCodeMemorySync.h"

#include "platform/Identifiers.h"
#include "platform/StandardPath.h"
#include "stores/AgentDataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using SyncError = ClaudeCodeMemorySync::SyncError;

namespace {

fs::path toFs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFs(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString describe(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

SyncError fileError(const fs::path& path, const std::error_code& error)
{
    return SyncError::fileError(fromFs(path), describe(error));
}

QString lastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether anything, a dangling link included, sits at `path`.
bool existsNoFollow(const fs::path& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Where `path` leads once the links along it are followed (the last one only when `followLast`), and
// every place it passed through on the way, links included before they were followed. Past a part
// that does not exist the rest is taken as written. nullopt when the links go round in a loop.
struct Resolution
{
    fs::path target;
    std::vector<fs::path> passed;
};

std::optional<Resolution> resolve(const fs::path& path, bool followLast)
{
    constexpr int maxLinks = 40; // the kernel's own bound
    Resolution result;
    result.target = "/";
    std::deque<fs::path> pending(path.begin(), path.end());
    int links = 0;
    while (!pending.empty()) {
        const fs::path part = pending.front();
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "/") {
            result.target = "/";
            continue;
        }
        if (part == "..") {
            result.target = result.target.parent_path();
            continue;
        }
        const fs::path next = result.target / part;
        result.passed.push_back(next);
        struct stat st;
        if ((followLast || !pending.empty()) && ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::error_code error;
            const fs::path destination = fs::read_symlink(next, error);
            if (error || ++links > maxLinks)
                return std::nullopt;
            pending.insert(pending.begin(), destination.begin(), destination.end());
            continue;
        }
        result.target = next;
    }
    return result;
}

// Whether `inner` is `outer` or lies inside it; both are resolved absolute paths.
bool isSameOrInside(const fs::path& inner, const fs::path& outer)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Whether the two memory folders are one folder, one lies inside the other, or Claude Code's is reached
// through the agent's own path. Syncing such a pair would compare every note with itself and link the
// folder to itself, so nothing may be touched. The agent path's own last link is not followed: it is
// replaced, not written through.
std::optional<bool> foldersOverlap(const fs::path& agent, const fs::path& claude)
{
    const std::optional<Resolution> agentSpot = resolve(agent, false);
    const std::optional<Resolution> claudeSpot = resolve(claude, true);
    if (!agentSpot || !claudeSpot)
        return std::nullopt;
    const fs::path& ours = agentSpot->target;
    const fs::path& theirs = claudeSpot->target;
    if (isSameOrInside(ours, theirs) || isSameOrInside(theirs, ours))
        return true;
    if (std::any_of(claudeSpot->passed.begin(), claudeSpot->passed.end(),
                    [&](const fs::path& step) { return isSameOrInside(step, ours); }))
        return true;
    // Two names of one folder that no path shows, such as a bind mount. A link at the agent path (the
    // synced state) is replaced, so only a real folder there counts.
    std::error_code error;
    return fs::symlink_status(ours, error).type() == fs::file_type::directory &&
           fs::is_directory(theirs, error) && fs::equivalent(ours, theirs, error);
}

// The entries of a folder, hidden ones included, in listing order.
std::optional<std::vector<fs::path>> listEntries(const fs::path& folder, std::error_code& error)
{
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        return std::nullopt;
    return entries;
}

// Copies a file or a whole folder; links are copied as links.
void copyItem(const fs::path& source, const fs::path& destination, std::error_code& error)
{
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
}

// Reads a text file as UTF-8. `exists` tells whether there was anything to read; nullopt when it
// exists but cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8(const QString& path, bool* exists = nullptr, QString* failure = nullptr)
{
    QFile file(path);
    if (exists)
        *exists = QFileInfo::exists(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (failure)
            *failure = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        if (failure)
            *failure = QString::fromLocal8Bit(std::strerror(EILSEQ));
        return std::nullopt;
    }
    return text;
}

} // namespace

// --- SyncError -------------------------------------------------------------------------------------

SyncError::SyncError(Kind kind, QString path, QString destination, QString underlying)
    : m_kind(kind), m_path(std::move(path)), m_destination(std::move(destination)),
      m_underlying(std::move(underlying))
{}

SyncError SyncError::kavriPathBusy(const QString& agentMemoryPath)
{
    return {Kind::kavriPathBusy, agentMemoryPath, {}, {}};
}

SyncError SyncError::foldersOverlap(const QString& agentMemoryPath, const QString& claudeCodeMemoryPath)
{
    return {Kind::foldersOverlap, agentMemoryPath, claudeCodeMemoryPath, {}};
}

SyncError SyncError::copyFailed(const QString& source, const QString& destination, const QString& underlying)
{
    return {Kind::copyFailed, source, destination, underlying};
}

SyncError SyncError::fileError(const QString& path, const QString& underlying)
{
    return {Kind::fileError, path, {}, underlying};
}

QString SyncError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::kavriPathBusy:
        return QStringLiteral("Cannot toggle sync: ") + m_path +
               QStringLiteral(" is not a directory or symlink.");
    case Kind::foldersOverlap:
        return QStringLiteral("Cannot toggle sync: ") + m_path + QStringLiteral(" and ") + m_destination +
               QStringLiteral(" are the same folder, or one lies inside the other.");
    case Kind::copyFailed:
        return QStringLiteral("Copy failed (") + lastPathComponent(m_path) + QStringLiteral(" \u2192 ") +
               lastPathComponent(m_destination) + QStringLiteral("): ") + m_underlying;
    case Kind::fileError:
        return m_path + QStringLiteral(": ") + m_underlying;
    }
    return {};
}

// --- Paths and state ---------------------------------------------------------------------------------

QString ClaudeCodeMemorySync::memoryDirectory(const QString& workspacePath)
{
    return AgentDataPaths::dataDirectory(workspacePath) + QStringLiteral("/memory");
}

QString ClaudeCodeMemorySync::claudeCodeMemoryDirectory(const QString& workspacePath)
{
    return QDir::homePath() + QStringLiteral("/.claude/projects/") +
           AgentDataPaths::projectFolderName(workspacePath) + QStringLiteral("/memory");
}

bool ClaudeCodeMemorySync::isClaudeCodeAvailable()
{
    return QFileInfo(QDir::homePath() + QStringLiteral("/.claude/projects")).isDir();
}

bool ClaudeCodeMemorySync::isSynced(const QString& workspacePath)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(memoryDirectory(workspacePath));
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// --- enable ------------------------------------------------------------------------------------------

std::optional<SyncError> ClaudeCodeMemorySync::enable(const QString& workspacePath)
{
    const fs::path agent = toFs(memoryDirectory(workspacePath));
    const fs::path claude = toFs(claudeCodeMemoryDirectory(workspacePath));
    std::error_code error;

    const std::optional<bool> overlap = foldersOverlap(agent, claude);
    if (!overlap)
        return fileError(claude, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (*overlap)
        return SyncError::foldersOverlap(fromFs(agent), fromFs(claude));

    fs::create_directories(claude, error);
    if (error)
        return fileError(claude, error);

    // Tested without following links, so a link whose destination is gone is removed below instead of
    // standing in the way of the new link for ever.
    if (existsNoFollow(agent)) {
        const fs::file_status status = fs::symlink_status(agent, error);
        if (error)
            return fileError(agent, error);

        if (status.type() == fs::file_type::symlink) {
            fs::remove(agent, error);
            if (error)
                return fileError(agent, error);
        } else if (status.type() == fs::file_type::directory) {
            const auto entries = listEntries(agent, error);
            if (!entries)
                return fileError(agent, error);

            bool indexCopied = false;
            QStringList copiedNotes;
            for (const fs::path& entry : *entries) {
                const fs::path destination = claude / entry.filename();
                // Claude Code's item of that name wins; the agent's stays in the folder kept below.
                if (existsNoFollow(destination))
                    continue;
                copyItem(entry, destination, error);
                if (error)
                    return SyncError::copyFailed(fromFs(entry), fromFs(destination), describe(error));
                const QString name = fromFs(entry.filename());
                if (name == QLatin1String("MEMORY.md"))
                    indexCopied = true;
                else if (name.endsWith(QLatin1String(".md")))
                    copiedNotes.append(name);
            }

            if (!indexCopied && !copiedNotes.isEmpty()) {
                if (auto failure = mergeMemoryIndex(fromFs(agent / "MEMORY.md"), fromFs(claude / "MEMORY.md"),
                                                    copiedNotes))
                    return failure;
            }

            // The agent's folder is never deleted with what it holds: it is kept beside the link, so a
            // note that did not make it over (or a wrong idea of which folder is which) costs nothing.
            if (entries->empty()) {
                fs::remove(agent, error);
            } else {
                const fs::path backup =
                    agent.parent_path() / toFs(QStringLiteral("memory.backup-") + Identifiers::newUuidText());
                fs::rename(agent, backup, error);
            }
            if (error)
                return fileError(agent, error);
        } else {
            return SyncError::kavriPathBusy(fromFs(agent));
        }
    }

    fs::create_directories(agent.parent_path(), error);
    if (error)
        return fileError(agent.parent_path(), error);
    fs::create_directory_symlink(claude, agent, error);
    if (error)
        return fileError(agent, error);
    return std::nullopt;
}

// --- disable -----------------------------------------------------------------------------------------

std::optional<SyncError> ClaudeCodeMemorySync::disable(const QString& workspacePath)
{
    if (!isSynced(workspacePath))
        return std::nullopt;

    const fs::path agent = toFs(memoryDirectory(workspacePath));
    std::error_code error;

    const fs::path destination = fs::read_symlink(agent, error);
    if (error)
        return fileError(agent, error);
    // A relative destination counts from the folder that holds the link.
    const fs::path linked = toFs(StandardPath::standardized(fromFs(agent.parent_path() / destination)));

    const fs::path temporary =
        agent.parent_path() /
        toFs(fromFs(agent.filename()) + QStringLiteral(".migrating-") + Identifiers::newUuidText());
    fs::create_directories(temporary, error);
    if (error)
        return fileError(temporary, error);

    if (fs::exists(linked, error)) {
        const auto entries = listEntries(linked, error);
        if (!entries)
            return fileError(linked, error);
        for (const fs::path& entry : *entries) {
            const fs::path copy = temporary / entry.filename();
            copyItem(entry, copy, error);
            if (error) {
                std::error_code ignored;
                fs::remove_all(temporary, ignored);
                return SyncError::copyFailed(fromFs(entry), fromFs(copy), describe(error));
            }
        }
    }

    fs::remove(agent, error);
    if (error)
        return fileError(agent, error);
    fs::rename(temporary, agent, error);
    if (error)
        return fileError(temporary, error);
    return std::nullopt;
}

// --- mergeMemoryIndex --------------------------------------------------------------------------------

std::optional<SyncError> ClaudeCodeMemorySync::mergeMemoryIndex(const QString& sourceIndex,
                                                                const QString& targetIndex,
                                                                const QStringList& noteNames)
{
    const QString source = readUtf8(sourceIndex).value_or(QString());
    if (source.isEmpty())
        return std::nullopt;
    const QStringList sourceLines = source.split(QLatin1Char('\n'));

    // A target that exists but cannot be read as text is never replaced: writing our lines over it
    // would lose Claude Code's index.
    bool targetExists = false;
    QString failure;
    const std::optional<QString> readTarget = readUtf8(targetIndex, &targetExists, &failure);
    if (!readTarget && targetExists)
        return SyncError::fileError(targetIndex, failure);
    const QString target = readTarget.value_or(QString());

    QStringList additions;
    for (const QString& note : noteNames) {
        const QString token = QLatin1Char('(') + note + QLatin1Char(')');
        if (target.contains(token))
            continue;
        for (const QString& line : sourceLines) {
            if (line.contains(token)) {
                additions.append(line);
                break;
            }
        }
    }
    if (additions.isEmpty())
        return std::nullopt;

    QString merged = target;
    while (merged.endsWith(QLatin1Char('\n')))
        merged.chop(1);
    if (!merged.isEmpty())
        merged += QLatin1Char('\n');
    merged += additions.join(QLatin1Char('\n')) + QLatin1Char('\n');

    QSaveFile file(targetIndex);
    if (!file.open(QIODevice::WriteOnly) || file.write(merged.toUtf8()) < 0 || !file.commit())
        return SyncError::fileError(targetIndex, file.errorString());
    return std::nullopt;
}
