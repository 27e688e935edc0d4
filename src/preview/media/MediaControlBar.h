#pragma once

#include "preview/media/MediaControlTone.h"

#include <QWidget>

class MediaPositionSlider;
class PreviewMediaPlayer;
class QLabel;
class MediaPlayButton;

// The controls under a media preview: play/pause, the position as a slider, and the elapsed and total
// time. None of them takes the keyboard focus, so the player view around them keeps Space and the
// arrows.
class MediaControlBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaControlBar)

public:
    MediaControlBar(PreviewMediaPlayer& player, MediaControlTone tone, QWidget* parent = nullptr);

    // "m:ss", or "h:mm:ss" from an hour on; negative times count as zero.
    static QString timeText(qint64 ms);
    // "<elapsed> / <total>".
    static QString positionText(qint64 position, qint64 duration);

    MediaPlayButton* playButton() const { return m_playButton; }
    MediaPositionSlider* slider() const { return m_slider; }
    QLabel* timeLabel() const { return m_time; }

    static constexpr int barHeight = 44;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updatePlayButton();
    void updateTime();
    void applyColors();

    PreviewMediaPlayer& m_player;
    MediaControlTone m_tone;
    MediaPlayButton* m_playButton;
    MediaPositionSlider* m_slider;
    QLabel* m_time;
};
