/*
 * Wraps one QMediaPlayer and its QAudioOutput, both children of this object, and passes the calls
 * for source, video sink, playback and position straight through to the player. The player's
 * state, position and duration signals are re-emitted as this object's own. The playback state
 * becomes a single playing flag, so listeners cannot tell stopped from paused.
 */
#include "preview/PreviewMediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

PreviewMediaPlayer::PreviewMediaPlayer(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    // Only PlayingState counts as playing, so a switch from paused to stopped still emits false.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playingChanged(state == QMediaPlayer::PlayingState); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &PreviewMediaPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PreviewMediaPlayer::durationChanged);
}

PreviewMediaPlayer::~PreviewMediaPlayer()
{
    // Pausing here stops the sound before the child player is deleted along with this object.
    m_player->pause();
}

void PreviewMediaPlayer::setSource(const QUrl& url)
{
    m_player->setSource(url);
}

QUrl PreviewMediaPlayer::source() const
{
    return m_player->source();
}

void PreviewMediaPlayer::setVideoSink(QVideoSink* sink)
{
    m_player->setVideoSink(sink);
}

bool PreviewMediaPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void PreviewMediaPlayer::play()
{
    m_player->play();
}

void PreviewMediaPlayer::pause()
{
    m_player->pause();
}

qint64 PreviewMediaPlayer::position() const
{
    return m_player->position();
}

void PreviewMediaPlayer::setPosition(qint64 ms)
{
    m_player->setPosition(ms);
}

qint64 PreviewMediaPlayer::duration() const
{
    return m_player->duration();
}
