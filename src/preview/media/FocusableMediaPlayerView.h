#pragma once

#include <QWidget>

#include <functional>

class MediaControlBar;
class MediaPlayerControl;
class PreviewMediaPlayer;
class VideoSurface;

// The keyboard and mouse surface of a media preview: the video (when there is one) above its control
// bar. It takes the focus on a click anywhere in it, after making the preview the active pane, and
// while focused Space plays or pauses and Left/Right seek 5 seconds, whatever the modifiers. Without a
// player those keys are swallowed and do nothing.
class FocusableMediaPlayerView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusableMediaPlayerView)

public:
    enum class Content
    {
        video,
        audioOnly
    };

    FocusableMediaPlayerView(PreviewMediaPlayer& player, Content content, QWidget* parent = nullptr);

    // Run on a click before the view takes the focus.
    void setActivatePreview(std::function<void()> activatePreview);
    // The player the keys drive; none detaches them (the view is being taken down).
    void setPlayer(MediaPlayerControl* player) { m_keysPlayer = player; }
    MediaPlayerControl* player() const { return m_keysPlayer; }

    VideoSurface* surface() const { return m_surface; }
    MediaControlBar* controls() const { return m_controls; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activateAndFocus();

    MediaPlayerControl* m_keysPlayer;
    std::function<void()> m_activatePreview;
    VideoSurface* m_surface = nullptr;
    MediaControlBar* m_controls;
};
