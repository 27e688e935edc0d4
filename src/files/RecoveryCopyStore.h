#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Unsaved edits kept when the application is ended by a signal, where nobody can be asked: one copy per
// file, in a folder of the user's state (`$XDG_STATE_HOME/kavri/recovery`, by default
// `~/.local/state/kavri/recovery`), made 0700, each copy 0600. A copy holds the file's path, the digest
// of the bytes the edited text was loaded from (none when the file was missing then), when it was made,
// and the text.
//
// What it must never do: put any of a copy's text in a log line, or leave a copy readable by others.
// Reads and removals touch only the copy files; `write` is meant for the moment the process ends and
// runs where it is called. Safe on any thread: it holds nothing but its folder.
class RecoveryCopyStore final
{
public:
    struct Copy
    {
        QString path;
        std::optional<QByteArray> loadedHash;
        QDateTime savedAt;
        QString text;
    };

    // How long a copy whose file is gone stays before it is removed.
    static constexpr int daysKeptWithoutFile = 30;

    explicit RecoveryCopyStore(QString folder);

    // `$XDG_STATE_HOME` (when set to an absolute path) or `~/.local/state`, then "kavri/recovery".
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    // Where the copy of `path` is kept.
    QString copyPathFor(const QString& path) const;

    // Writes (or replaces) the copy of `copy.path`, whole or not at all. False when it could not be
    // written; the reason is logged, without the text.
    bool write(const Copy& copy) const;
    // The copy of `path`, when there is one and the file itself still exists; a copy whose file is gone
    // is offered nowhere.
    std::optional<Copy> read(const QString& path) const;
    void remove(const QString& path) const;
    // Removes the copies whose file no longer exists and that are older than `daysKeptWithoutFile`
    // at `now`, and those that cannot be read as copies at all.
    void removeExpired(const QDateTime& now) const;

private:
    QString m_folder;
};
