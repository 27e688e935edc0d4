#include "preview/media/ImagePreview.h"

#include "components/BusyIndicator.h"
#include "platform/BackgroundTask.h"
#include "platform/RegularFile.h"
#include "preview/ContentUnavailableView.h"
#include "theme/AppPalette.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// Hostile files can claim absurd dimensions; the reader refuses to allocate more than this.
constexpr int allocationLimitMB = 512;

struct Decoded
{
    QImage image;
    QSize originalSize; // after the orientation transform
};

// Runs on a pool thread: plain values in, plain values out.
Decoded decode(const QString& path, QSize target)
{
    RegularFile checked = RegularFile::open(path);
    QFile file;
    if (!checked.handTo(file))
        return {};
    // The suffix is the format hint a reader given the path would have taken; the content decides when
    // it is wrong.
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMB);
    QSize raw = reader.size();
    const bool swaps = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (swaps)
        target.transpose();
    // Only ever shrink in the decoder: an image smaller than the pane is decoded whole and scaled up
    // when painted.
    if (raw.isValid() && target.isValid() && (raw.width() > target.width() || raw.height() > target.height()))
        reader.setScaledSize(raw.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    Decoded out;
    out.image = reader.read();
    if (out.image.isNull())
        return out;
    if (!raw.isValid())
        raw = out.image.size();
    out.originalSize = swaps ? raw.transposed() : raw;
    return out;
}

} // namespace

ImagePreview::ImagePreview(const QString& filePath, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_spinner(new BusyIndicator(20, this))
{
    m_spinner->setReduceMotion(reduceMotion);
    setMinimumSize(60, 60);
    // On the next turn, once the pane has given the view its size, so the first decode fits it.
    QTimer::singleShot(0, this, &ImagePreview::requestDecode);
}

ImagePreview::~ImagePreview() = default;

QSize ImagePreview::wantedPixelSize() const
{
    const QSize logical = size().shrunkBy(QMargins(inset, inset, inset, inset)).expandedTo(QSize(64, 64));
    return logical * devicePixelRatioF();
}

void ImagePreview::requestDecode()
{
    if (m_decodeRunning || m_state == State::failed)
        return;
    const QSize target = wantedPixelSize();
    m_requestedSize = target;
    m_decodeRunning = true;
    const int generation = ++m_generation;
    const QString path = m_filePath;
    BackgroundTask::run(
        this, [path, target] { return decode(path, target); },
        [this, generation](const Decoded& result) {
            applyDecoded(generation, result.image, result.originalSize);
        },
        BackgroundTask::onDisk(path));
}

void ImagePreview::applyDecoded(int generation, const QImage& image, const QSize& originalSize)
{
    if (generation != m_generation)
        return;
    m_decodeRunning = false;
    if (image.isNull()) {
        if (m_state != State::loaded) {
            m_spinner->hide();
            m_failedView =
                new ContentUnavailableView(QStringLiteral("Could not open image"), QStringLiteral("photo"),
                                           QFileInfo(m_filePath).fileName(), this);
            m_failedView->setGeometry(rect());
            m_failedView->show();
            setState(State::failed);
        }
        return;
    }
    m_image = image;
    m_originalSize = originalSize;
    m_spinner->hide();
    setState(State::loaded);
    update();
    // The pane may have grown while this decode ran.
    const QSize wanted = wantedPixelSize();
    if ((wanted.width() > m_requestedSize.width() || wanted.height() > m_requestedSize.height()) &&
        (m_image.width() < m_originalSize.width()))
        requestDecode();
}

void ImagePreview::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QRect ImagePreview::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QRect area = rect().adjusted(inset, inset, -inset, -inset);
    const QSize fitted = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(area.center());
    return target;
}

void ImagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::muted().resolve(this, 0.3));
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}

void ImagePreview::resizeEvent(QResizeEvent*)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    if (m_failedView)
        m_failedView->setGeometry(rect());
    if (m_state == State::loaded) {
        const QSize wanted = wantedPixelSize();
        if ((wanted.width() > m_requestedSize.width() * 5 / 4 ||
             wanted.height() > m_requestedSize.height() * 5 / 4) &&
            m_image.width() < m_originalSize.width())
            requestDecode();
    }
}

void ImagePreview::showEvent(QShowEvent*)
{
    m_spinner->resize(m_spinner->sizeHint());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}
