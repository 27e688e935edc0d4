/*
 * Wraps a QMediaPlayer and its audio output behind the preview's player interface, and re-emits
 * the player's playback, position, duration, error and status signals as its own. setSource checks
 * a local file on a background task, then hands the player the opened file's descriptor path; a
 * generation counter drops results for a source that has since been replaced. When the current
 * player already has a source, setPlayerSource deletes it, builds a fresh one through
 * connectPlayer and emits resets so listeners see zero state. m_videoSink is kept so every
 * replacement player gets the same sink.
 */
#include "preview/media/PreviewMediaPlayer.h"

#include "platform/BackgroundTask.h"
#include "platform/RegularFile.h"

#include <QAudioOutput>
#include <QMediaPlayer>

PreviewMediaPlayer::PreviewMediaPlayer(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    connectPlayer();
}

void PreviewMediaPlayer::connectPlayer()
{
    m_player->setAudioOutput(m_audio);
    // m_videoSink is a QPointer, so a sink destroyed since setVideoSink is passed on as null
    // rather than dangling.
    m_player->setVideoSink(m_videoSink);
    // Paused and stopped both report false; only PlayingState reports true.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, &PreviewMediaPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PreviewMediaPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &PreviewMediaPlayer::errorOccurred);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &PreviewMediaPlayer::mediaStatusChanged);
}

void PreviewMediaPlayer::setPlayerSource(const QUrl& url)
{
    // An empty source means the player holds no file, so it is kept; otherwise it is replaced.
    if (!m_player->source().isEmpty()) {
        // Read before the delete: the new player starts stopped at 0 with duration 0, and these
        // values decide which resets to emit.
        const bool wasPlaying = isPlaying();
        const qint64 oldDuration = m_player->duration();
        const qint64 oldPosition = m_player->position();
        // Nothing the old player says from here on is heard: it goes, and its file with it.
        m_player->disconnect(this);
        delete m_player;
        m_player = new QMediaPlayer(this);
        connectPlayer();
        // Only values that differ from the new player's zero state are reset, e.g. a file paused
        // at 12000 of 60000 ms emits positionChanged(0) and durationChanged(0) but not
        // playingChanged.
        if (wasPlaying)
            Q_EMIT playingChanged(false);
        if (oldPosition != 0)
            Q_EMIT positionChanged(0);
        if (oldDuration != 0)
            Q_EMIT durationChanged(0);
    }
    // An empty URL leaves the new player without a source; a failed open clears the preview this
    // way.
    if (!url.isEmpty())
        m_player->setSource(url);
}

PreviewMediaPlayer::~PreviewMediaPlayer()
{
    m_player->pause();
}

void PreviewMediaPlayer::setSource(const QUrl& url)
{
    m_source = url;
    // Every call bumps the generation; a background result carrying an older one is discarded in
    // the callback.
    const int generation = ++m_sourceGeneration;
    // A non-local URL goes to the player unchecked; a file held for an earlier local source is
    // released only after the player is replaced.
    if (!url.isLocalFile()) {
        m_sourcePending = false;
        setPlayerSource(url);
        m_file.reset();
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
                setPlayerSource(QUrl());
                m_file.reset();
                return;
            }
            // The old descriptor stays open until the player has let go of its path.
            setPlayerSource(QUrl::fromLocalFile(checked->descriptorPath()));
            m_file = checked;
        });
}

void PreviewMediaPlayer::setVideoSink(QVideoSink* sink)
{
    m_videoSink = sink;
    // The current player gets the sink now; replacement players get it in connectPlayer.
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
