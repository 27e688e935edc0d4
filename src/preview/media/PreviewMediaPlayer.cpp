#include "preview/media/PreviewMediaPlayer.h"

#include "files/RegularFile.h"
#include "platform/BackgroundTask.h"

#include <QAudioOutput>
#include <QMediaPlayer>

PreviewMediaPlayer::PreviewMediaPlayer(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, &PreviewMediaPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PreviewMediaPlayer::durationChanged);
}

PreviewMediaPlayer::~PreviewMediaPlayer()
{
    m_player->pause();
}

void PreviewMediaPlayer::setSource(const QUrl& url)
{
    m_source = url;
    const int generation = ++m_sourceGeneration;
    if (!url.isLocalFile()) {
        m_sourcePending = false;
        m_file.reset();
        m_player->setSource(url);
        return;
    }
    m_sourcePending = true;
    const QString path = url.toLocalFile();
    BackgroundTask::run(
        this, [path] { return std::make_shared<RegularFile>(RegularFile::open(path)); },
        [this, generation](const std::shared_ptr<RegularFile>& checked) {
            if (generation != m_sourceGeneration)
                return;
            m_sourcePending = false;
            if (!checked->isOpen()) {
                m_player->setSource(QUrl());
                m_file.reset();
                return;
            }
            // The old descriptor stays open until the player has let go of its path.
            m_player->setSource(QUrl::fromLocalFile(checked->descriptorPath()));
            m_file = checked;
        });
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
