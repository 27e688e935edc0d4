#pragma once

#include "preview/media/MediaPlayerControl.h"

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>

#include <memory>

class QAudioOutput;
class RegularFile;

// The one player of a media preview: a QMediaPlayer with its audio output, loaded with one file and
// never started by itself. It pauses when it goes away, so taking a view down silences it at once.
// Each file gets a QMediaPlayer of its own: one that held another file keeps reporting on it after the
// next was handed over (a torn-down pipeline's last errors), which would be taken for the new file's.
class PreviewMediaPlayer final : public QObject, public MediaPlayerControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewMediaPlayer)

public:
    explicit PreviewMediaPlayer(QObject* parent = nullptr);
    ~PreviewMediaPlayer() override;

    // Loads the file without playing it. A local file is checked and opened on a worker first and the
    // player reads that open file: a pipe or device behind the name is never handed to the player,
    // whose loading would block this thread.
    void setSource(const QUrl& url);
    // The URL last given to setSource.
    QUrl source() const { return m_source; }
    // Where the video frames go (none for audio).
    void setVideoSink(QVideoSink* sink);

    bool isPlaying() const override;
    // True from setSource until the checked file is handed to the player: what the player reports
    // meanwhile is about the file shown before.
    bool isSourcePending() const { return m_sourcePending; }
    void play() override;
    void pause() override;
    qint64 position() const override;
    void setPosition(qint64 ms) override;
    qint64 duration() const;

    // The player of the current file (replaced with the file).
    QMediaPlayer* mediaPlayer() const { return m_player; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    // The current file's player reports an error or a new status.
    void errorOccurred(QMediaPlayer::Error error);
    void mediaStatusChanged();

private:
    void setPlayerSource(const QUrl& url);
    void connectPlayer();

    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QPointer<QVideoSink> m_videoSink;
    QUrl m_source;
    int m_sourceGeneration = 0;
    bool m_sourcePending = false;
    // The checked file the player reads through its descriptor path.
    std::shared_ptr<RegularFile> m_file;
};
