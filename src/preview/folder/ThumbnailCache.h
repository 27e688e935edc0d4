#pragma once

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>

#include <functional>
#include <memory>

// Thumbnails of folder entries. A thumbnail comes from the desktop's shared thumbnail cache
// (~/.cache/thumbnails) when a fresh one is there, else it is made on this cache's own threads: images
// decoded at thumbnail size, PDFs from their first page; other files have none. Results are kept in
// memory, keyed by path, size and modification time, so a re-list of the folder decodes nothing again.
//
// Never decodes or scales on the UI thread: besides the thumbnail itself, the pool threads make each
// rendition the views draw (scaled to its box at the screen's density, its corners already rounded), so
// painting one is a plain copy. Finished thumbnails reach the UI thread in batches, at most one per
// event-loop turn, however fast the threads finish them.
//
// Never waits for its threads: a listed file on a mount that stopped answering holds its job in a read
// for as long as the mount likes. The jobs hold only what they were given and a share of the inbox
// their results go to, so the cache (and its view) goes at once, a job still running is left behind,
// and what it makes after that is dropped.
class ThumbnailCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailCache)

public:
    // A size the views draw thumbnails at: fitted into `box` (logical pixels), corners of `radius`.
    struct Rendition
    {
        QSizeF box;
        qreal radius = 0;
    };

    struct Thumbnail
    {
        // Fits the square of the cache's pixel side; null when the file has none.
        QImage image;
        // One per rendition, in the order given to the cache, at its density.
        QList<QImage> renditions;
    };

    // A thumbnail finished for one version of the file at `path`.
    struct Ready
    {
        QString key;
        QString path;
        bool hasImage = false;
    };

    // `pixelSide` is the side of the square a thumbnail fits in, in device pixels; renditions are made
    // at `devicePixelRatio`.
    explicit ThumbnailCache(int pixelSide, qreal devicePixelRatio = 1.0, QList<Rendition> renditions = {},
                            QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The key of one version of a file: a changed file gets a new thumbnail.
    static QString keyFor(const QString& path, qint64 size, const QDateTime& modified);

    // The finished thumbnail for `key` if there is one. When it is not known yet, starts making it (once)
    // and returns null; thumbnailsReady follows. `modified` is the file's time as listed, so nothing here
    // asks the disk.
    const Thumbnail* lookup(const QString& key, const QString& path, const QDateTime& modified);

    qreal devicePixelRatio() const { return m_dpr; }

    // Made on a pool thread: the freedesktop cache first, then the file itself.
    static QImage make(const QString& path, qint64 mtimeSecs, int pixelSide);
    // What makes a thumbnail on a pool thread; `make` unless a test puts a stalling read in its place.
    using Maker = std::function<QImage(const QString& path, qint64 mtimeSecs, int pixelSide)>;
    void setMaker(Maker maker) { m_maker = std::move(maker); }
    // The freedesktop cache's file for `path` in one of its size folders, valid for `mtimeSecs`.
    static QImage fromSharedCache(const QString& path, qint64 mtimeSecs);
    // `image` fitted into `rendition`'s box at `dpr`, its corners rounded, as a premultiplied image
    // whose device pixel ratio is `dpr`.
    static QImage render(const QImage& image, const Rendition& rendition, qreal dpr);

    // Waits for this cache's jobs and delivers what they made (tests and benchmarks only: the window
    // never waits for a thumbnail).
    void waitForIdle();

Q_SIGNALS:
    void thumbnailsReady(const QList<ThumbnailCache::Ready>& ready);

private:
    struct Finished
    {
        QString key;
        QString path;
        Thumbnail thumbnail;
    };

    // Where the jobs put what they made; shared with them, so it outlives a cache that went first.
    struct Inbox;

    void deliver();

    int m_pixelSide;
    qreal m_dpr;
    QList<Rendition> m_renditions;
    QCache<QString, Thumbnail> m_thumbnails;
    QSet<QString> m_pending;
    Maker m_maker = &ThumbnailCache::make;
    std::shared_ptr<Inbox> m_inbox;
};
