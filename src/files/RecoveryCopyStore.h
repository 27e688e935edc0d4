#pragma once

#include "platform/DiskCalls.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Unsaved edits kept when the application is ended by a signal, where nobody can be asked, in a folder
// of the user's state (`$XDG_STATE_HOME/kavri/recovery`, by default `~/.local/state/kavri/recovery`).
// Each run of the application keeps its own copy of a file, so two runs with edits of the same file
// replace neither's. A copy is one line of description (the file's path, the digest of the bytes the
// edited text was loaded from, when it was made, the length and digest of the text) and then the text,
// so that a copy can be offered from its description alone and its text read only when it is restored.
//
// What it must never do: put any of a copy's text in a log line; count a copy that did not reach the
// disk whole; follow a link or trust a folder or copy that is not the user's own and private (the
// folder 0700, each copy a 0600 regular file), whether it reads, writes or removes. Safe on any
// thread: it holds nothing but its folder; `write` is meant for the moment the process ends and runs
// where it is called.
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
    // What a copy says of itself, read without its text.
    struct Header
    {
        // The copy's own name in the folder.
        QString name;
        QString path;
        std::optional<QByteArray> loadedHash;
        QDateTime savedAt;
        // The text's length as UTF-8, and its digest (none in copies that carry none).
        qint64 textBytes = 0;
        std::optional<QByteArray> textHash;
        // The copy holds as many bytes as its description counts. One that does not (cut short by a
        // full disk or a crash of the system) can never be restored whole, but is still offered, to be
        // looked at or discarded, never taken in part or removed unasked.
        bool whole = true;
    };

    // How long a copy whose file is gone stays before it is removed.
    static constexpr int daysKeptWithoutFile = 30;

    // `instance` tells this run's copies from those of another run of the application, so that
    // neither replaces the other.
    explicit RecoveryCopyStore(QString folder, QString instance = thisRun(),
                               const DiskCalls& disk = DiskCalls::system());
    // A name of this run of the application, the same for every store it makes.
    static QString thisRun();

    // `$XDG_STATE_HOME` (when set to an absolute path) or `~/.local/state`, then "kavri/recovery".
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    // Where this run keeps its copy of `path`.
    QString copyPathFor(const QString& path) const;
    // Where the copy `header` describes lies.
    QString pathOf(const Header& header) const { return m_folder + QLatin1Char('/') + header.name; }

    // Writes (or replaces) this run's copy of `copy.path`, whole or not at all: the bytes go to a
    // partial file that becomes the copy only once all of them are flushed to the disk. False when it
    // could not be written; the reason is logged, without the text, and an earlier copy stays.
    bool write(const Copy& copy) const;
    // The newest copy of `path` of any run, by its description alone, when the file itself still
    // exists, whole or not; a copy whose file is gone is offered nowhere.
    std::optional<Header> newest(const QString& path) const;
    // The description of the copy `name` in the folder.
    std::optional<Header> readHeader(const QString& name) const;
    // The text of the copy `header` describes, when the copy is still that one and whole (all of its
    // bytes there, matching its digest, and UTF-8 to the end).
    std::optional<QString> readText(const Header& header) const;
    // The newest copy of `path` with its text, when it is whole.
    std::optional<Copy> read(const QString& path) const;
    // Removes the copy `header` describes, and no other.
    void remove(const Header& header) const;
    // Removes the copies whose file no longer exists and that are older than `daysKeptWithoutFile`
    // at `now`, and those that cannot be read as copies at all.
    void removeExpired(const QDateTime& now) const;

private:
    std::vector<Header> headersOf(const QString& path) const;

    QString m_folder;
    QString m_instance;
    const DiskCalls* m_disk;
};
