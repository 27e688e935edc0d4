#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

// A workspace folder. Its identity is `id`, the standardized folder path fixed when the folder was
// first added (a restored workspace keeps it even after the folder moved); `name` and `url` follow the
// folder's current location and take no part in equality.
struct Workspace
{
    QString id;
    QString name;
    QUrl url;
    // False while its saved folder has not answered since the start (a mount that stopped answering):
    // it is listed with an empty tree and nothing of it is read.
    bool answering = true;

    // A workspace for a folder URL: id = standardized path, name = last path component.
    static Workspace forFolder(const QUrl& folderUrl);
    // The ids of `workspaces`, in their order.
    static QStringList ids(const QList<Workspace>& workspaces);

    friend bool operator==(const Workspace& a, const Workspace& b) { return a.id == b.id; }
    friend bool operator!=(const Workspace& a, const Workspace& b) { return !(a == b); }
};

inline size_t qHash(const Workspace& w, size_t seed = 0)
{
    return qHash(w.id, seed);
}

Q_DECLARE_METATYPE(Workspace)
