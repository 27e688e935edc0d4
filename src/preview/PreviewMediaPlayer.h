#pragma once

#include "preview/MediaPlayerControl.h"

#include <QObject>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// The one player of a media preview: a QMediaPlayer with its audio output, loaded with one file and
// never started by itself. It pauses when it goes away, so taking a view down silences it at once.
class PreviewMediaPlayer final : public QObject, public MediaPlayerControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewMediaPlayer)

public:
    explicit PreviewMediaPlayer(QObject* parent = nullptr);
    ~PreviewMediaPlayer() override;

    // Loads the file without playing it.
    void setSource(const QUrl& url);
    QUrl source() const;
    // Where the video frames go (none for audio).
    void setVideoSink(QVideoSink* sink);

    bool isPlaying() const override;
    void play() override;
    void pause() override;
    qint64 position() const override;
    void setPosition(qint64 ms) override;
    qint64 duration() const;

    QMediaPlayer* mediaPlayer() const { return m_player; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
};
