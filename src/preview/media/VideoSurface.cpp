/*
 * Takes frames from its own QVideoSink, keeps the latest and repaints; painting fills black,
 * converts each new frame to a QImage once, and draws it in frameRect, the display size scaled to
 * fit and centred.
 */
#include "preview/media/VideoSurface.h"

#include <QPainter>
#include <QVideoSink>

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    // paintEvent fills the whole rect black every time, so nothing beneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The sink may report from the decoder's thread; the context makes the call a queued one then.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::setFrame);
}

void VideoSurface::setFrame(const QVideoFrame& frame)
{
    m_frame = frame;
    m_imageIsCurrent = false;
    update();
}

QRect VideoSurface::frameRect() const
{
    if (!m_frame.isValid() || m_frame.size().isEmpty())
        return {};
    QSize display = m_frame.size();
    // A quarter turn swaps the sides: 1920x1080 at Rotation90 becomes 1080x1920, fitted into
    // 400x300 as 168x300 at x = 116.
    if (m_frame.rotationAngle() == QVideoFrame::Rotation90 ||
        m_frame.rotationAngle() == QVideoFrame::Rotation270)
        display.transpose();
    const QSize fitted = display.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    if (!m_imageIsCurrent) {
        m_image = m_frame.toImage();
        m_imageIsCurrent = true;
    }
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frameRect(), m_image);
}
