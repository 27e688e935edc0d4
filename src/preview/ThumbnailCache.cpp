/*
 * Serves thumbnail lookups on the UI thread from an in-memory QCache. On a miss it starts one job
 * per key on a private thread pool. The job tries the shared freedesktop thumbnail folders, then a
 * PDF's first page, then a scaled decode of the image. It posts the result back to this object's
 * thread, where store caches it, clears the pending mark and emits thumbnailReady. A null result
 * is cached as well, so a file with no thumbnail is not tried again until its key changes.
 */
#include "preview/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Each image's cost is its size in kilobytes (see store), so this caps the cached pixels at 96
// MiB.
constexpr int cacheCostLimitKB = 96 * 1024;

bool isPdf(const QString& path)
{
    // Only the file name's extension decides; the content is not examined.
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QImage fromImageFile(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The limit is in megabytes: an image that would need more memory than this to decode fails to
    // read and gives a null thumbnail.
    reader.setAllocationLimit(256);
    if (!reader.canRead())
        return {};
    const QSize raw = reader.size();
    // Only images larger than the square are scaled down. A 4000×3000 photo with side 256 is read
    // at 256×192. expandedTo keeps a very thin image at least one pixel on each side.
    if (raw.isValid() && (raw.width() > side || raw.height() > side))
        reader.setScaledSize(raw.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

QImage fromPdf(const QString& path, int side)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    // A 612×792-point page with side 256 scales to 197.8×256, which rounds to 198×256.
    const QSize size = page.scaled(side, side, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image = document.render(0, size);
    if (image.isNull())
        return {};
    // Pages render with a transparent background; a thumbnail shows them on paper.
    QImage paper(image.size(), QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    return paper;
}

} // namespace

ThumbnailCache::ThumbnailCache(int pixelSide, QObject* parent) : QObject(parent), m_pixelSide(pixelSide)
{
    m_images.setMaxCost(cacheCostLimitKB);
    // Uses half the ideal thread count, clamped to between 1 and 4: 12 cores give 4 threads, 2
    // cores give 1.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
}

ThumbnailCache::~ThumbnailCache()
{
    // Jobs hold `this`: none may outlive it.
    m_pool.clear();
    // clear removes queued jobs that have not started, so the wait covers only the jobs already
    // running.
    m_pool.waitForDone();
}

QString ThumbnailCache::keyFor(const QString& path, qint64 size, const QDateTime& modified)
{
    // Newlines separate the parts. An invalid modification time becomes -1, so such a file still
    // gets a stable key.
    return path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n')
           + QString::number(modified.isValid() ? modified.toMSecsSinceEpoch() : -1);
}

bool ThumbnailCache::lookup(const QString& key, const QString& path, QImage* image)
{
    // A hit returns true even when the cached image is null; that means the file has no thumbnail.
    if (QImage* cached = m_images.object(key)) {
        *image = *cached;
        return true;
    }
    // A key that is already being made starts no second job; its thumbnailReady signal will come.
    if (m_pending.contains(key))
        return false;
    m_pending.insert(key);
    // Seconds, because the shared cache's Thumb::MTime is compared against this value. The side is
    // copied so the job never reads a member.
    const qint64 mtime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const int side = m_pixelSide;
    m_pool.start([this, key, path, mtime, side] {
        const QImage made = make(path, mtime, side);
        // The queued call, with this object as its context, runs store on this object's thread.
        // The key, path and image are captured by value.
        QMetaObject::invokeMethod(this, [this, key, path, made] { store(key, path, made); }, Qt::QueuedConnection);
    });
    return false;
}

void ThumbnailCache::store(const QString& key, const QString& path, const QImage& image)
{
    m_pending.remove(key);
    // For example, a 256×192 ARGB32 image is 196608 bytes, which costs 192. The floor of 1 covers
    // null images.
    m_images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    Q_EMIT thumbnailReady(key, path, image);
}

QImage ThumbnailCache::fromSharedCache(const QString& path, qint64 mtimeSecs)
{
    // The shared cache names each file by the MD5 hex of the file's encoded URI, with .png
    // appended.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
                         + QStringLiteral(".png");
    const QDir root(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                    + QStringLiteral("/thumbnails"));
    // The folders are tried in this order. The first thumbnail whose MTime matches wins; a stale
    // one falls through to the next folder.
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
    // Directories and missing paths get a null image.
    if (!info.isFile())
        return {};
    QImage image = fromSharedCache(path, mtimeSecs);
    if (!image.isNull())
        return image;
    if (isPdf(path))
        return fromPdf(path, pixelSide);
    return fromImageFile(path, pixelSide);
}

void ThumbnailCache::waitForIdle()
{
    // This only drains the pool. Each result's store call is still queued and needs the event loop
    // before thumbnailReady arrives.
    m_pool.waitForDone();
}
