#include "preview/folder/ThumbnailCache.h"

#include "platform/RegularFile.h"
#include "preview/media/MediaViews.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUrl>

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

} // namespace

ThumbnailCache::ThumbnailCache(int pixelSide, qreal devicePixelRatio, QList<Rendition> renditions,
                               QObject* parent)
    : QObject(parent), m_pixelSide(pixelSide), m_dpr(devicePixelRatio), m_renditions(std::move(renditions))
{
    m_thumbnails.setMaxCost(cacheCostLimitKB);
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
}

ThumbnailCache::~ThumbnailCache()
{
    // Jobs hold `this`: none may outlive it.
    m_pool.clear();
    m_pool.waitForDone();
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
    m_pool.start([this, key, path, mtime, side, dpr, renditions] {
        lowerThreadPriority();
        Finished done{key, path, {}};
        done.thumbnail.image = make(path, mtime, side);
        if (!done.thumbnail.image.isNull()) {
            for (const Rendition& rendition : renditions)
                done.thumbnail.renditions << render(done.thumbnail.image, rendition, dpr);
        }
        bool first = false;
        {
            QMutexLocker locker(&m_finishedLock);
            first = m_finished.isEmpty();
            m_finished << std::move(done);
        }
        // One delivery is queued for everything finished before it runs.
        if (first)
            QMetaObject::invokeMethod(this, &ThumbnailCache::deliver, Qt::QueuedConnection);
    });
    return nullptr;
}

void ThumbnailCache::deliver()
{
    QList<Finished> finished;
    {
        QMutexLocker locker(&m_finishedLock);
        finished.swap(m_finished);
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
    m_pool.waitForDone();
    deliver();
}
