#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// Shows the player's latest video frame, the whole picture letter-boxed on black. The frames arrive
// through a video sink and are painted as ordinary widget content, so the surface clips, grabs and
// takes clicks like any other widget of the pane (a native video window would do none of these).
class VideoSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoSurface)

public:
    explicit VideoSurface(QWidget* parent = nullptr);

    QVideoSink* videoSink() const { return m_sink; }
    bool hasFrame() const { return m_frame.isValid(); }
    // Where the frame is drawn, in widget coordinates (empty without a frame).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setFrame(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QVideoFrame m_frame;
    // The frame as pixels, converted once when it is first painted.
    QImage m_image;
    bool m_imageIsCurrent = false;
};
