#pragma once

#include "preview/media/MediaControlTone.h"

#include <QSlider>

// The playback position of a media preview, in milliseconds: a thin track filled up to the position
// with a round knob. A press anywhere on the track jumps there and can go on as a drag. It never
// takes the keyboard focus, so the player keeps its keys.
class MediaPositionSlider final : public QSlider
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPositionSlider)

public:
    explicit MediaPositionSlider(MediaControlTone tone, QWidget* parent = nullptr);

    // The value at x (widget coordinates).
    int valueAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF trackRect() const;

    MediaControlTone m_tone;
};
