/*
 * Exercises ClaudeCodeMemorySync, which joins an agent memory folder under KAVRI_PROJECTS_DIR with
 * a memory folder under ~/.claude/projects by turning the agent folder into a symlink to the other
 * one. init points HOME and KAVRI_PROJECTS_DIR into a fresh temporary tree before each test, so
 * both folders derive from kWorkspace inside it. enable copies notes across, merges MEMORY.md
 * index lines through mergeMemoryIndex, moves a non-empty agent folder aside as a "memory.backup-"
 * sibling, and then links. It refuses overlapping folders and a file in the way, and it stops at a
 * failed copy, returning a SyncError with a kind. disable turns the link back into an independent
 * real folder.
 */
#include "EnforcedFilePermissions.h"
#include "stores/ClaudeCodeMemorySync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The folder name "-srv-site" that init expects in both memory paths comes from this path.
const QString kWorkspace = QStringLiteral("/srv/site");

// Calls POSIX symlink(), which stores the target string as given, so a relative target resolves
// against the link's own folder; it returns false if the link path already exists or on any other
// error.
bool symlinkTo(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Creates missing parent folders, then creates or truncates the file; a failing QVERIFY2 returns
// only from this helper, so the calling test keeps running.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// nullopt when nothing can be read there.
std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Lists every entry, including hidden and system ones, without "." and ".."; sorting keeps
// comparisons with fixed lists independent of directory order, and a missing folder yields an
// empty list.
QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// QFileInfo gives the link's target as an absolute path, or an empty string when the path is not a
// symlink.
QString linkTarget(const QString& path)
{
    return QFileInfo(path).symLinkTarget();
}

} // namespace

class TestClaudeCodeMemorySync : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_agent;  // the agent memory folder of kWorkspace
    QString m_claude; // Claude Code's memory folder of kWorkspace

private slots:
    // Runs before every test. Replacing m_root deletes the previous temporary tree; the second
    // QCOMPARE shows that claudeCodeMemoryDirectory standardizes "/srv/x/../site" to the same
    // folder as kWorkspace.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("home"))));
        qputenv("HOME", QFile::encodeName(m_root->filePath(QStringLiteral("home"))));
        qputenv("KAVRI_PROJECTS_DIR", QFile::encodeName(m_root->filePath(QStringLiteral("projects"))));
        m_agent = m_root->filePath(QStringLiteral("projects/-srv-site/memory"));
        m_claude = m_root->filePath(QStringLiteral("home/.claude/projects/-srv-site/memory"));
        QCOMPARE(ClaudeCodeMemorySync::memoryDirectory(kWorkspace), m_agent);
        QCOMPARE(ClaudeCodeMemorySync::claudeCodeMemoryDirectory(QStringLiteral("/srv/x/../site")), m_claude);
    }

    // Needs ~/.claude/projects to be a directory: a missing path fails, a regular file there
    // fails, and a symlink to a directory counts.
    void isClaudeCodeAvailable_needsTheProjectsFolder()
    {
        const QString claude = m_root->filePath(QStringLiteral("home/.claude"));
        QVERIFY(!ClaudeCodeMemorySync::isClaudeCodeAvailable());
        write(claude + QStringLiteral("/projects"), "not a folder");
        QVERIFY(!ClaudeCodeMemorySync::isClaudeCodeAvailable());
        QVERIFY(QFile::remove(claude + QStringLiteral("/projects")));
        QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("elsewhere"))));
        QVERIFY(
            symlinkTo(m_root->filePath(QStringLiteral("elsewhere")), claude + QStringLiteral("/projects")));
        QVERIFY(ClaudeCodeMemorySync::isClaudeCodeAvailable());
    }

    // With no agent folder, enable creates the ~/.claude memory folder and puts a symlink at the
    // agent path whose absolute target is that folder; isSynced turns from false to true.
    void enable_withoutAgentFolder_createsFoldersAndLink()
    {
        QVERIFY(!ClaudeCodeMemorySync::isSynced(kWorkspace));
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QVERIFY(QFileInfo(m_claude).isDir());
        QVERIFY(QFileInfo(m_agent).isSymLink());
        QCOMPARE(linkTarget(m_agent), m_claude);
        QVERIFY(ClaudeCodeMemorySync::isSynced(kWorkspace));
    }

    // Every note is copied into the ~/.claude folder, hidden ones included, and a same-named note
    // with equal bytes stays as it was; MEMORY.md arrives whole because the target had none.
    void enable_migratesNotesAndKeepsTheAgentFolderBesideTheLink()
    {
        write(m_agent + QStringLiteral("/a.md"), "same note\n");
        write(m_agent + QStringLiteral("/MEMORY.md"), "- A (a.md)\n");
        write(m_agent + QStringLiteral("/.hidden"), "h");
        write(m_claude + QStringLiteral("/a.md"), "same note\n");

        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);

        QCOMPARE(entries(m_claude), (QStringList{".hidden", "MEMORY.md", "a.md"}));
        QCOMPARE(read(m_claude + QStringLiteral("/MEMORY.md")), QByteArray("- A (a.md)\n"));
        QVERIFY(QFileInfo(m_agent).isSymLink());
        // Even notes that look identical are not deleted: the whole folder stays beside the link.
        const QStringList beside = entries(QFileInfo(m_agent).path());
        // The parent now holds the link "memory" and one backup folder, which sorts second and
        // still has all three original entries.
        QCOMPARE(beside.size(), 2);
        QVERIFY2(beside.at(1).startsWith(QLatin1String("memory.backup-")), qPrintable(beside.at(1)));
        const QString backup = QFileInfo(m_agent).path() + QLatin1Char('/') + beside.at(1);
        QCOMPARE(entries(backup), (QStringList{".hidden", "MEMORY.md", "a.md"}));
    }

    // An empty agent folder is removed rather than backed up, so the link is the only entry beside
    // it.
    void enable_removesAnEmptyAgentFolder()
    {
        QVERIFY(QDir().mkpath(m_agent));
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QVERIFY(QFileInfo(m_agent).isSymLink());
        QCOMPARE(entries(QFileInfo(m_agent).path()), QStringList{"memory"});
    }

    // Each case makes the two memory folders one folder (or nests them) in its own way; the agent's
    // note sits at `notePath` (relative to the temporary root) and must survive untouched.
    void enable_refusesFoldersThatOverlap_data()
    {
        QTest::addColumn<QString>("projectsDir"); // KAVRI_PROJECTS_DIR, relative to the root
        QTest::addColumn<QStringList>("links");   // pairs: link path, destination (relative)
        QTest::addColumn<QString>("notePath");
        // The agent projects folder is ~/.claude/projects itself, so both memory paths name the
        // same folder.
        QTest::newRow("agent projects folder is Claude Code's")
            << QStringLiteral("home/.claude/projects") << QStringList()
            << QStringLiteral("home/.claude/projects/-srv-site/memory/a.md");
        QTest::newRow("Claude Code's memory links to the agent's")
            << QString() << QStringList{"home/.claude/projects/-srv-site/memory", "projects/-srv-site/memory"}
            << QStringLiteral("projects/-srv-site/memory/a.md");
        QTest::newRow("Claude Code's project links to the agent's")
            << QString() << QStringList{"home/.claude/projects/-srv-site", "projects/-srv-site"}
            << QStringLiteral("projects/-srv-site/memory/a.md");
        QTest::newRow("agent folder inside Claude Code's")
            << QStringLiteral("home/.claude/projects/-srv-site/memory/inner") << QStringList()
            << QStringLiteral("home/.claude/projects/-srv-site/memory/inner/-srv-site/memory/a.md");
        QTest::newRow("Claude Code's folder inside the agent's")
            << QString() << QStringList{"home/.claude/projects/-srv-site", "projects/-srv-site/memory"}
            << QStringLiteral("projects/-srv-site/memory/a.md");
        // The agent path links to "elsewhere" and the ~/.claude memory path links to the agent
        // path, so both resolve to "elsewhere" through two hops.
        QTest::newRow("Claude Code's memory reached through the agent's link")
            << QString()
            << QStringList{"projects/-srv-site/memory", "elsewhere", "home/.claude/projects/-srv-site/memory",
                           "projects/-srv-site/memory"}
            << QStringLiteral("elsewhere/a.md");
        // From the link's folder home/.claude/projects/-srv-site, four ".." steps reach the root,
        // then the path descends to the agent folder with a "." segment, so the overlap check has
        // to resolve relative targets.
        QTest::newRow("relative link with dot-dot") << QString()
                                                    << QStringList{"home/.claude/projects/-srv-site/memory",
                                                                   "../../../../projects/-srv-site/./memory"}
                                                    << QStringLiteral("projects/-srv-site/memory/a.md");
    }
    // Writes the row's note, creates its links, and records the agent path's state. It then
    // expects enable to fail with foldersOverlap and a message naming "same folder", leaving the
    // note, the link status, the entries and the absence of any backup sibling unchanged.
    void enable_refusesFoldersThatOverlap()
    {
        QFETCH(QString, projectsDir);
        QFETCH(QStringList, links);
        QFETCH(QString, notePath);
        if (!projectsDir.isEmpty())
            qputenv("KAVRI_PROJECTS_DIR", QFile::encodeName(m_root->filePath(projectsDir)));
        const QString note = m_root->filePath(notePath);
        write(note, "only copy\n");
        // Steps two entries at a time to read link/destination pairs; the i + 1 bound ignores a
        // trailing unpaired entry.
        for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
            const QString link = m_root->filePath(links.at(i));
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            // Destinations starting with ".." stay relative, so symlink stores them literally; all
            // others become absolute paths under the temporary root.
            const QString destination = links.at(i + 1).startsWith(QLatin1String(".."))
                                            ? links.at(i + 1)
                                            : m_root->filePath(links.at(i + 1));
            QVERIFY2(symlinkTo(destination, link), qPrintable(link));
        }
        // Read only after the row may have changed KAVRI_PROJECTS_DIR, so this follows the row's
        // projects folder rather than m_agent.
        const QString agent = ClaudeCodeMemorySync::memoryDirectory(kWorkspace);
        const bool agentWasLink = QFileInfo(agent).isSymLink();
        const QStringList agentEntries = entries(agent);

        const auto failure = ClaudeCodeMemorySync::enable(kWorkspace);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), ClaudeCodeMemorySync::SyncError::Kind::foldersOverlap);
        QVERIFY2(failure->localizedDescription().contains(QLatin1String("same folder")),
                 qPrintable(failure->localizedDescription()));
        QCOMPARE(read(note), std::optional<QByteArray>("only copy\n"));
        QCOMPARE(QFileInfo(agent).isSymLink(), agentWasLink);
        QCOMPARE(entries(agent), agentEntries);
        QCOMPARE(entries(QFileInfo(agent).path()).filter(QStringLiteral("backup")), QStringList());
    }

    // For a name present in both folders the ~/.claude copy wins, and a note only the agent had is
    // copied. The agent's differing version survives only in the backup folder.
    void enable_keepsSkippedNotesThatDifferInABackup()
    {
        write(m_agent + QStringLiteral("/a.md"), "the agent's version\n");
        write(m_agent + QStringLiteral("/b.md"), "only the agent has this\n");
        write(m_claude + QStringLiteral("/a.md"), "Claude Code's version\n");

        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);

        QVERIFY(QFileInfo(m_agent).isSymLink());
        QCOMPARE(read(m_claude + QStringLiteral("/a.md")), QByteArray("Claude Code's version\n"));
        QCOMPARE(read(m_claude + QStringLiteral("/b.md")), QByteArray("only the agent has this\n"));

        const QStringList beside = entries(QFileInfo(m_agent).path());
        QCOMPARE(beside.size(), 2);
        QCOMPARE(beside.at(0), QStringLiteral("memory"));
        QVERIFY2(beside.at(1).startsWith(QLatin1String("memory.backup-")), qPrintable(beside.at(1)));
        const QString backup = QFileInfo(m_agent).path() + QLatin1Char('/') + beside.at(1);
        QCOMPARE(read(backup + QStringLiteral("/a.md")), QByteArray("the agent's version\n"));
    }

    // Only lines for notes that were actually copied are merged: old.md is not copied because the
    // target has it, loose.md has no file, and unlisted.md has no line. The target's extra blank
    // lines are trimmed before "- New (new.md)" is appended.
    void enable_mergesTheIndexLinesOfMigratedNotes()
    {
        write(m_agent + QStringLiteral("/MEMORY.md"), "- Old (old.md)\n- New (new.md)\n- Loose (loose.md)\n");
        write(m_agent + QStringLiteral("/new.md"), "new\n");
        write(m_agent + QStringLiteral("/unlisted.md"), "u\n");
        write(m_agent + QStringLiteral("/old.md"), "old\n");
        write(m_claude + QStringLiteral("/MEMORY.md"), "- x (old.md)\n\n\n");
        write(m_claude + QStringLiteral("/old.md"), "old\n");

        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QCOMPARE(read(m_claude + QStringLiteral("/MEMORY.md")), QByteArray("- x (old.md)\n- New (new.md)\n"));
    }

    // An empty byte array means the file is not written at all, so no row covers an existing empty
    // file.
    void mergeMemoryIndex_data()
    {
        QTest::addColumn<QByteArray>("source"); // empty: no file
        QTest::addColumn<QByteArray>("target"); // empty: no file
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QByteArray>("expected"); // empty: the target was not written
        QTest::newRow("appends after trimmed line feeds")
            << QByteArray("- New (new.md)\n") << QByteArray("- x (old.md)\n\n\n") << QStringList{"new.md"}
            << QByteArray("- x (old.md)\n- New (new.md)\n");
        QTest::newRow("target without final line feed")
            << QByteArray("- New (new.md)") << QByteArray("- x (old.md)") << QStringList{"new.md"}
            << QByteArray("- x (old.md)\n- New (new.md)\n");
        QTest::newRow("missing target is created") << QByteArray("- New (new.md)\n") << QByteArray()
                                                   << QStringList{"new.md"} << QByteArray("- New (new.md)\n");
        // Lines are appended in the order of the notes list, each taking the first source line
        // that mentions the note, so "B again" is not copied.
        QTest::newRow("notes order, first matching line")
            << QByteArray("- A (a.md)\n- B (b.md)\n- B again (b.md)\n") << QByteArray("top\n")
            << QStringList{"b.md", "a.md"} << QByteArray("top\n- B (b.md)\n- A (a.md)\n");
        // A target that already mentions "(new.md)" on any line is left untouched.
        QTest::newRow("already mentioned") << QByteArray("- New (new.md)\n") << QByteArray("see (new.md)\n")
                                           << QStringList{"new.md"} << QByteArray();
        QTest::newRow("note the source does not mention")
            << QByteArray("- Other (other.md)\n") << QByteArray("top\n") << QStringList{"new.md"}
            << QByteArray();
        QTest::newRow("missing source")
            << QByteArray() << QByteArray("top\n") << QStringList{"new.md"} << QByteArray();
    }
    // Only folder "c" is created up front, so a missing target must be created inside an existing
    // folder; every row, including a missing source, must return nullopt.
    void mergeMemoryIndex()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, target);
        QFETCH(QStringList, notes);
        QFETCH(QByteArray, expected);
        const QString sourcePath = m_root->filePath(QStringLiteral("a/MEMORY.md"));
        const QString targetPath = m_root->filePath(QStringLiteral("c/MEMORY.md"));
        QDir().mkpath(m_root->filePath(QStringLiteral("c")));
        if (!source.isEmpty())
            write(sourcePath, source);
        if (!target.isEmpty())
            write(targetPath, target);

        QCOMPARE(ClaudeCodeMemorySync::mergeMemoryIndex(sourcePath, targetPath, notes), std::nullopt);
        const std::optional<QByteArray> after = read(targetPath);
        // An empty expected value means the target must be byte-identical to before, or still
        // absent if it was never written.
        if (expected.isEmpty())
            QCOMPARE(after, target.isEmpty() ? std::nullopt : std::optional<QByteArray>(target));
        else
            QCOMPARE(after, std::optional<QByteArray>(expected));
    }

    // A target that cannot be read as text yields fileError, and its bytes stay exactly as written
    // instead of being rewritten with the merged lines.
    void mergeMemoryIndex_neverReplacesAnUnreadableTarget()
    {
        const QString sourcePath = m_root->filePath(QStringLiteral("a/MEMORY.md"));
        const QString targetPath = m_root->filePath(QStringLiteral("c/MEMORY.md"));
        const QByteArray notText("- x (old.md)\n\xff\xfe broken\n");
        write(sourcePath, "- New (new.md)\n");
        write(targetPath, notText);

        const auto failure = ClaudeCodeMemorySync::mergeMemoryIndex(sourcePath, targetPath, {"new.md"});
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), ClaudeCodeMemorySync::SyncError::Kind::fileError);
        QCOMPARE(read(targetPath), std::optional<QByteArray>(notText));
    }

    // A symlink at the agent path whose target does not exist holds no notes, so it is simply
    // replaced by a link to the ~/.claude folder.
    void enable_replacesADanglingLink()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_agent).path()));
        QVERIFY(symlinkTo(m_root->filePath(QStringLiteral("vanished")), m_agent));

        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QCOMPARE(linkTarget(m_agent), m_claude);
    }

    // An existing link to another folder is repointed without copying anything from it, and the
    // folder it pointed at keeps its note.
    void enable_relinksAnExistingLinkAndCopiesNothing()
    {
        const QString other = m_root->filePath(QStringLiteral("other"));
        write(other + QStringLiteral("/note.md"), "n");
        QVERIFY(QDir().mkpath(QFileInfo(m_agent).path()));
        QVERIFY(symlinkTo(other, m_agent));

        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QCOMPARE(linkTarget(m_agent), m_claude);
        QCOMPARE(entries(m_claude), QStringList());
        QCOMPARE(entries(other), QStringList{"note.md"});
    }

    // A second enable on a synced workspace succeeds, keeps the same link target and leaves the
    // migrated note in place.
    void enable_whenAlreadySynced_keepsTheLinkAndTheNotes()
    {
        write(m_agent + QStringLiteral("/a.md"), "a");
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QCOMPARE(linkTarget(m_agent), m_claude);
        QCOMPARE(read(m_claude + QStringLiteral("/a.md")), std::optional<QByteArray>("a"));
    }

    // A regular file at the agent path gives kavriPathBusy, with that path in the message; the
    // ~/.claude folder is created even so, and the file keeps its contents.
    void enable_refusesAFileAtTheAgentPath()
    {
        write(m_agent, "in the way");
        const auto failure = ClaudeCodeMemorySync::enable(kWorkspace);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), ClaudeCodeMemorySync::SyncError::Kind::kavriPathBusy);
        QCOMPARE(failure->localizedDescription(), QStringLiteral("Cannot toggle sync: ") + m_agent +
                                                      QStringLiteral(" is not a directory or symlink."));
        QVERIFY(QFileInfo(m_claude).isDir());
        QCOMPARE(read(m_agent), std::optional<QByteArray>("in the way"));
    }

    // Clearing every permission bit on the note makes reading it fail. The inner scope limits the
    // EnforcedFilePermissions object to the enable call.
    void enable_stopsAtAFailedCopyAndKeepsTheAgentFolder()
    {
        write(m_agent + QStringLiteral("/secret.md"), "s");
        QVERIFY(QFile::setPermissions(m_agent + QStringLiteral("/secret.md"), QFileDevice::Permissions()));

        std::optional<ClaudeCodeMemorySync::SyncError> failure;
        {
            EnforcedFilePermissions enforced;
            failure = ClaudeCodeMemorySync::enable(kWorkspace);
        }
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind(), ClaudeCodeMemorySync::SyncError::Kind::copyFailed);
        // The message names the relative source and destination and ends with the system's error
        // text; the agent folder stays a real folder with its note, and no link is made.
        QCOMPARE(failure->localizedDescription(),
                 QStringLiteral("Copy failed (secret.md \u2192 secret.md): Permission denied"));
        QVERIFY(!QFileInfo(m_agent).isSymLink());
        QCOMPARE(entries(m_agent), QStringList{"secret.md"});
    }

    // With no agent folder, disable creates nothing, not even the parent; with a real folder it
    // leaves the entries as they are.
    void disable_leavesAnUnsyncedWorkspaceAlone()
    {
        QCOMPARE(ClaudeCodeMemorySync::disable(kWorkspace), std::nullopt);
        QVERIFY(!QFileInfo::exists(QFileInfo(m_agent).path()));

        write(m_agent + QStringLiteral("/a.md"), "a");
        QCOMPARE(ClaudeCodeMemorySync::disable(kWorkspace), std::nullopt);
        QCOMPARE(entries(m_agent), QStringList{"a.md"});
    }

    // A file added through the ~/.claude side after enable appears after disable, because the link
    // is replaced by a real folder holding a copy of every entry, nested folders included. No
    // ".migrating-" temporary may remain beside it.
    void enableThenDisable_leavesTwoIndependentCopies()
    {
        write(m_agent + QStringLiteral("/a.md"), "a");
        write(m_agent + QStringLiteral("/topics/t.md"), "t");
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        write(m_claude + QStringLiteral("/.shared"), "x");

        QCOMPARE(ClaudeCodeMemorySync::disable(kWorkspace), std::nullopt);
        QVERIFY(!ClaudeCodeMemorySync::isSynced(kWorkspace));
        QVERIFY(!QFileInfo(m_agent).isSymLink());
        QCOMPARE(entries(m_agent), entries(m_claude));
        QCOMPARE(entries(m_agent), (QStringList{".shared", "a.md", "topics"}));
        QCOMPARE(read(m_agent + QStringLiteral("/topics/t.md")), std::optional<QByteArray>("t"));
        QCOMPARE(entries(QFileInfo(m_agent).path()).filter(QStringLiteral(".migrating-")),
                 QStringList()); // no temporary left

        // The two folders are independent copies now, so a change through the agent path must not
        // reach the other one.
        write(m_agent + QStringLiteral("/a.md"), "changed");
        QCOMPARE(read(m_claude + QStringLiteral("/a.md")), std::optional<QByteArray>("a"));
    }

    // If the link's target was deleted, disable still replaces the link with a real, empty folder.
    void disable_withClaudeFolderGone_leavesAnEmptyFolder()
    {
        QCOMPARE(ClaudeCodeMemorySync::enable(kWorkspace), std::nullopt);
        QVERIFY(QDir(m_claude).removeRecursively());
        QCOMPARE(ClaudeCodeMemorySync::disable(kWorkspace), std::nullopt);
        QVERIFY(QFileInfo(m_agent).isDir());
        QVERIFY(!QFileInfo(m_agent).isSymLink());
        QCOMPARE(entries(m_agent), QStringList());
    }

    // "x" does not exist, so the relative target reaches the sibling "shared" only if ".." is
    // removed from the path before it is followed; the note must come back through the agent path.
    void disable_followsARelativeLink()
    {
        write(QFileInfo(m_agent).path() + QStringLiteral("/shared/n.md"), "n");
        QVERIFY(symlinkTo(QStringLiteral("./x/../shared"), m_agent));
        QCOMPARE(ClaudeCodeMemorySync::disable(kWorkspace), std::nullopt);
        QCOMPARE(read(m_agent + QStringLiteral("/n.md")), std::optional<QByteArray>("n"));
    }
};

QTEST_GUILESS_MAIN(TestClaudeCodeMemorySync)
#include "tst_claudecodememorysync.moc"
