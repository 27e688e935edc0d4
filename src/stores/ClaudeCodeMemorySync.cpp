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

bool sameBytes(const fs::path& a, const fs::path& b)
{
    QFile fa(fromFs(a)), fb(fromFs(b));
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 64 * 1024;
    while (!fa.atEnd()) {
        if (fa.read(chunk) != fb.read(chunk))
            return false;
    }
    return fb.atEnd();
}

// True only when both items are surely the same: same kind, and the same bytes, link destination or
// (for folders) the same entries all the way down. Anything unreadable counts as different.
bool sameItem(const fs::path& a, const fs::path& b)
{
    std::error_code ea, eb;
    const fs::file_status sa = fs::symlink_status(a, ea);
    const fs::file_status sb = fs::symlink_status(b, eb);
    if (ea || eb || sa.type() != sb.type())
        return false;
    switch (sa.type()) {
    case fs::file_type::regular:
        return sameBytes(a, b);
    case fs::file_type::symlink: {
        const fs::path la = fs::read_symlink(a, ea);
        const fs::path lb = fs::read_symlink(b, eb);
        return !ea && !eb && la == lb;
    }
    case fs::file_type::directory: {
        std::vector<fs::path> namesA, namesB;
        for (fs::directory_iterator it(a, ea), end; !ea && it != end; it.increment(ea))
            namesA.push_back(it->path().filename());
        for (fs::directory_iterator it(b, eb), end; !eb && it != end; it.increment(eb))
            namesB.push_back(it->path().filename());
        if (ea || eb)
            return false;
        std::sort(namesA.begin(), namesA.end());
        std::sort(namesB.begin(), namesB.end());
        if (namesA != namesB)
            return false;
        for (const fs::path& name : namesA) {
            if (!sameItem(a / name, b / name))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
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
            bool keptSomethingDifferent = false;
            QStringList copiedNotes;
            for (const fs::path& entry : *entries) {
                const fs::path destination = claude / entry.filename();
                if (existsNoFollow(destination)) {
                    // Claude Code's item of that name wins; the agent's copy must not vanish unless it
                    // holds nothing that Claude Code's does not.
                    if (!keptSomethingDifferent && !sameItem(entry, destination))
                        keptSomethingDifferent = true;
                    continue;
                }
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

            if (keptSomethingDifferent) {
                const fs::path backup =
                    agent.parent_path() / toFs(QStringLiteral("memory.backup-") + Identifiers::newUuidText());
                fs::rename(agent, backup, error);
            } else {
                fs::remove_all(agent, error);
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
