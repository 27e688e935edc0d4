#pragma once

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>

// Thumbnails of folder entries. A thumbnail comes from the desktop's shared thumbnail cache
// (~/.cache/thumbnails) when a fresh one is there, else it is made on this cache's own threads: images
// decoded at thumbnail size, PDFs from their first page; other files have none. Results are kept in
// memory, keyed by path, size and modification time, so a re-list of the folder decodes nothing again.
// Never decodes on the UI thread.
class ThumbnailCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailCache)

public:
    // `pixelSide` is the side of the square a thumbnail fits in, in device pixels.
    explicit ThumbnailCache(int pixelSide, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The key of one version of a file: a changed file gets a new thumbnail.
    static QString keyFor(const QString& path, qint64 size, const QDateTime& modified);

    // The finished thumbnail for `key` if there is one (null when the file has none). When it is not
    // known yet, starts making it (once) and returns false; thumbnailReady follows.
    bool lookup(const QString& key, const QString& path, QImage* image);

    // Made on a pool thread: the freedesktop cache first, then the file itself.
    static QImage make(const QString& path, qint64 mtimeSecs, int pixelSide);
    // The freedesktop cache's file for `path` in one of its size folders, valid for `mtimeSecs`.
    static QImage fromSharedCache(const QString& path, qint64 mtimeSecs);

    // Waits for the running jobs (tests and benchmarks).
    void waitForIdle();

Q_SIGNALS:
    void thumbnailReady(const QString& key, const QString& path, const QImage& image);

private:
    void store(const QString& key, const QString& path, const QImage& image);

    int m_pixelSide;
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
    QThreadPool m_pool;
};
