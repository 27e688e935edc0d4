#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// A saved reference to a folder, through which a workspace finds its folder again at the next start.
// The bytes record the folder's absolute path with its device and inode. There is no sandbox here, so
// starting and stopping access always succeed and do nothing; they stay so callers keep the pairing.
namespace FolderBookmark {

struct Creation
{
    QByteArray data;   // the bookmark bytes, when created
    QString errorText; // the system's description of the failure, otherwise
    explicit operator bool() const { return !data.isEmpty(); }
};

struct Resolution
{
    QUrl url;
    // The folder at the recorded path is not the one that was recorded (another device or inode).
    bool isStale = false;
};

// Records the folder at `folderUrl`; fails when it cannot be read or is not a folder.
Creation create(const QUrl& folderUrl);

// The folder the bookmark names; nothing when the data does not decode, or when the recorded path is
// gone or no longer a folder.
std::optional<Resolution> resolve(const QByteArray& data);

// The absolute path the bookmark recorded, read from its bytes alone (no call on the folder); empty
// when the data does not decode.
QString recordedPath(const QByteArray& data);

bool startAccessing(const QUrl& folderUrl);
void stopAccessing(const QUrl& folderUrl);

} // namespace FolderBookmark
