#include "preview/folder/ThumbnailCache.h"

#include "platform/DiskLanes.h"
#include "platform/RegularFile.h"
#include "preview/media/MediaViews.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <utility>

#include <cerrno>
#include <sys/resource.h>

namespace {

constexpr int cacheCostLimitKB = 96 * 1024;

bool isPdf(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QImage fromImageFile(const QString& path, int side)
{
    RegularFile checked = RegularFile::open(path);
    QFile file;
    if (!checked.handTo(file))
        return {};
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    reader.setAllocationLimit(256);
    if (!reader.canRead())
        return {};
    const QSize raw = reader.size();
    if (raw.isValid() && (raw.width() > side || raw.height() > side))
        reader.setScaledSize(raw.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

// Thumbnails are background work: a decoder thread runs at a lower priority (nice 10), so on a busy
// processor the UI thread gets its turn first and scrolling a grid of photos never waits on them, while
// the decoders still progress when the machine is loaded. Linux keeps the nice value per thread, and
// these threads run nothing but thumbnails.
void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current < 10)
        ::setpriority(PRIO_PROCESS, 0, 10);
}

// The thumbnails' threads, shared by every cache, a few for each mount, and never deleted: a
// QThreadPool waits for its jobs when it goes, and a job stuck in a read on a mount that stopped
// answering would hold up whoever deleted it (a view going, the end of the process); on a lane of its
// own mount it holds up no other mount's thumbnails. Its threads run at a lower priority
// (lowerThreadPriority) and nothing else.
QThreadPool* thumbnailPool(const QString& path)
{
    static DiskLanes* const lanes =
        new DiskLanes(QStringLiteral("kavri-thumbnails"), qBound(1, QThread::idealThreadCount() / 2, 4));
    return lanes->poolFor(path);
}

} // namespace

struct ThumbnailCache::Inbox
{
    QMutex lock;
    QWaitCondition idle;
    QList<Finished> finished; // guarded by lock
    int unfinished = 0;       // guarded by lock: jobs queued or running
    // Set as the cache goes: a job not yet started makes nothing, one that finishes drops its result.
    std::atomic_bool closed = false;
};

ThumbnailCache::ThumbnailCache(int pixelSide, qreal devicePixelRatio, QList<Rendition> renditions,
                               QObject* parent)
    : QObject(parent), m_pixelSide(pixelSide), m_dpr(devicePixelRatio), m_renditions(std::move(renditions))
{
    m_thumbnails.setMaxCost(cacheCostLimitKB);
    m_inbox = std::make_shared<Inbox>();
}

ThumbnailCache::~ThumbnailCache()
{
    // No wait: a job holds no pointer to the cache, only its share of the inbox.
    Inbox* inbox = m_inbox.get();
    if (!inbox)
        return;
    QMutexLocker locker(&inbox->lock);
    inbox->closed.store(true);
    inbox->finished.clear();
}

QString ThumbnailCache::keyFor(const QString& path, qint64 size, const QDateTime& modified)
{
    return path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') +
           QString::number(modified.isValid() ? modified.toMSecsSinceEpoch() : -1);
}

const ThumbnailCache::Thumbnail* ThumbnailCache::lookup(const QString& key, const QString& path,
                                                        const QDateTime& modified)
{
    if (const Thumbnail* cached = m_thumbnails.object(key))
        return cached;
    if (m_pending.contains(key))
        return nullptr;
    m_pending.insert(key);
    const qint64 mtime = modified.isValid() ? modified.toSecsSinceEpoch() : -1;
    const int side = m_pixelSide;
    const qreal dpr = m_dpr;
    const QList<Rendition> renditions = m_renditions;
    {
        QMutexLocker locker(&m_inbox->lock);
        ++m_inbox->unfinished;
    }
    // The guard is followed only on the UI thread, in the delivery it posts there.
    thumbnailPool(path)->start([inbox = m_inbox, guard = QPointer<ThumbnailCache>(this), maker = m_maker, key,
                                path, mtime, side, dpr, renditions] {
        Finished done{key, path, {}};
        if (!inbox->closed) {
            lowerThreadPriority();
            done.thumbnail.image = maker(path, mtime, side);
            if (!done.thumbnail.image.isNull() && !inbox->closed) {
                for (const Rendition& rendition : renditions)
                    done.thumbnail.renditions << render(done.thumbnail.image, rendition, dpr);
            }
        }
        bool first = false;
        {
            QMutexLocker locker(&inbox->lock);
            --inbox->unfinished;
            if (!inbox->closed) {
                first = inbox->finished.isEmpty();
                inbox->finished << std::move(done);
            }
            inbox->idle.wakeAll();
        }
        // One delivery is queued for everything finished before it runs.
        if (first) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard] {
                    if (guard)
                        guard->deliver();
                },
                Qt::QueuedConnection);
        }
    });
    return nullptr;
}

void ThumbnailCache::deliver()
{
    QList<Finished> finished;
    {
        QMutexLocker locker(&m_inbox->lock);
        finished.swap(m_inbox->finished);
    }
    if (finished.isEmpty())
        return;
    QList<Ready> ready;
    ready.reserve(finished.size());
    for (Finished& done : finished) {
        m_pending.remove(done.key);
        const bool hasImage = !done.thumbnail.image.isNull();
        qsizetype bytes = done.thumbnail.image.sizeInBytes();
        for (const QImage& rendition : std::as_const(done.thumbnail.renditions))
            bytes += rendition.sizeInBytes();
        m_thumbnails.insert(done.key, new Thumbnail(std::move(done.thumbnail)),
                            qMax<qsizetype>(1, bytes / 1024));
        ready.append(Ready{done.key, done.path, hasImage});
    }
    Q_EMIT thumbnailsReady(ready);
}

QImage ThumbnailCache::render(const QImage& image, const Rendition& rendition, qreal dpr)
{
    if (image.isNull() || rendition.box.isEmpty())
        return {};
    const QSizeF fitted = QSizeF(image.size()).scaled(rendition.box, Qt::KeepAspectRatio);
    const QSize pixels = (fitted * dpr).toSize().expandedTo(QSize(1, 1));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        const qreal radius = rendition.radius * dpr;
        const QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setBrush(scaled);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

QImage ThumbnailCache::fromSharedCache(const QString& path, qint64 mtimeSecs)
{
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                         QStringLiteral(".png");
    const QDir root(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                    QStringLiteral("/thumbnails"));
    for (const char* folder : {"large", "x-large", "normal"}) {
        const QString file = root.filePath(QLatin1String(folder) + QLatin1Char('/') + name);
        if (!QFileInfo::exists(file))
            continue;
        // Read the key from the decoded image: QImageReader::text splits keys at their first colon,
        // which "Thumb::MTime" has.
        QImage image(file, "png");
        // A thumbnail of an older version of the file is stale.
        if (!image.isNull() && image.text(QStringLiteral("Thumb::MTime")) == QString::number(mtimeSecs))
            return image;
    }
    return {};
}

QImage ThumbnailCache::make(const QString& path, qint64 mtimeSecs, int pixelSide)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QImage image = fromSharedCache(path, mtimeSecs);
    if (!image.isNull())
        return image;
    if (isPdf(path)) {
        MediaViews* views = MediaViews::get();
        return views ? views->pdfThumbnail(path, pixelSide) : QImage();
    }
    return fromImageFile(path, pixelSide);
}

void ThumbnailCache::waitForIdle()
{
    {
        QMutexLocker locker(&m_inbox->lock);
        while (m_inbox->unfinished > 0)
            m_inbox->idle.wait(&m_inbox->lock);
    }
    deliver();
}
