#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ContentUnavailableView;
class FocusableMediaPlayerView;
class PreviewMediaPlayer;

// A video file in the preview pane: the picture letter-boxed on black above a small control bar, one
// player for the view's whole life. Nothing plays until the user starts it. When the preview pane
// becomes the active pane, or a new file is shown while it is active, the player view takes the focus
// on the next turn of the event loop, so Space and the arrows work without a click; while another pane
// is active it never takes the focus. Taking the view down pauses the player at once. A file the
// system cannot play (no decoder, not a video) shows "Could not play video" with its name in place of
// an empty black player, from the player's error or from a load that ends with neither a length nor
// a picture.
//
// The dispatch creates it and configures it again whenever the active pane changes:
//   auto* view = new VideoPreview(activatePreview, parent);
//   view->configure(fileUrl, activePane == ActivePane::preview);
class VideoPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoPreview)

public:
    explicit VideoPreview(std::function<void()> activatePreview, QWidget* parent = nullptr);
    ~VideoPreview() override;

    // Loads `url` when it is not the file already loaded (without playing it) and records whether the
    // preview is the active pane; asks for the focus when the pane has just become active or the file
    // changed while it is active.
    void configure(const QUrl& url, bool isPreviewActive);
    // On the next event-loop turn, focuses the player view if the preview is still active and shown in
    // a window.
    void requestPlayerFocus();

    // Whether the file loaded can be played; `failed` shows the failed view instead of the player.
    enum class State
    {
        loading,
        playable,
        failed
    };
    State state() const { return m_state; }
    ContentUnavailableView* failedView() const { return m_failedView; }

    QUrl currentUrl() const { return m_currentUrl.value_or(QUrl()); }
    bool isPreviewActive() const { return m_isPreviewActive; }
    PreviewMediaPlayer* player() const { return m_player; }
    FocusableMediaPlayerView* playerView() const { return m_playerView; }

protected:
    void hideEvent(QHideEvent* event) override;

Q_SIGNALS:
    void stateChanged(VideoPreview::State state);

private:
    void mediaStatusChanged();
    void fail();
    void setState(State state);

    PreviewMediaPlayer* m_player;
    FocusableMediaPlayerView* m_playerView;
    std::optional<QUrl> m_currentUrl;
    bool m_isPreviewActive = false;
    State m_state = State::loading;
    ContentUnavailableView* m_failedView = nullptr;
};
