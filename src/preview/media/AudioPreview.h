#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class FocusableMediaPlayerView;
class PreviewMediaPlayer;
class QLabel;

// An audio file in the preview pane: the waveform symbol, the file name and a compact player, centred.
// One player for the view's whole life; nothing plays until the user starts it, and taking the view
// down pauses it. A click on the player focuses it, so Space and the arrows then drive it.
//
// The dispatch creates it with: new AudioPreview(fileUrl, activatePreview, parent)
class AudioPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPreview)

public:
    AudioPreview(const QUrl& url, std::function<void()> activatePreview, QWidget* parent = nullptr);
    ~AudioPreview() override;

    QUrl url() const { return m_url; }
    QString name() const;
    PreviewMediaPlayer* player() const { return m_player; }
    FocusableMediaPlayerView* playerView() const { return m_playerView; }

    static constexpr int playerHeight = 60;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QUrl m_url;
    PreviewMediaPlayer* m_player;
    QLabel* m_name;
    FocusableMediaPlayerView* m_playerView;
};
