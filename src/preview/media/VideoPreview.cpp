#include "preview/media/VideoPreview.h"

#include "preview/ContentUnavailableView.h"
#include "preview/media/FocusableMediaPlayerView.h"
#include "preview/media/PreviewMediaPlayer.h"

#include <QFileInfo>
#include <QHideEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

VideoPreview::VideoPreview(std::function<void()> activatePreview, QWidget* parent)
    : QWidget(parent), m_player(new PreviewMediaPlayer(this)),
      m_playerView(new FocusableMediaPlayerView(*m_player, FocusableMediaPlayerView::Content::video, this))
{
    setObjectName(QStringLiteral("VideoPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_playerView);
    m_playerView->setActivatePreview(std::move(activatePreview));
    connect(m_player, &PreviewMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError && !m_player->isSourcePending())
            fail();
    });
    connect(m_player, &PreviewMediaPlayer::mediaStatusChanged, this, &VideoPreview::mediaStatusChanged);
}

VideoPreview::~VideoPreview()
{
    m_player->pause();
    m_playerView->setPlayer(nullptr);
}

void VideoPreview::configure(const QUrl& url, bool isPreviewActive)
{
    const bool urlChanged = !m_currentUrl || *m_currentUrl != url;
    const bool wasActive = std::exchange(m_isPreviewActive, isPreviewActive);
    if (urlChanged) {
        m_currentUrl = url;
        if (m_failedView) {
            m_failedView->deleteLater();
            m_failedView = nullptr;
            m_playerView->show();
        }
        setState(State::loading);
        m_player->setSource(url);
    }
    m_playerView->setPlayer(m_player);
    if (!isPreviewActive)
        return;
    if (!wasActive || urlChanged)
        requestPlayerFocus();
}

void VideoPreview::requestPlayerFocus()
{
    QPointer<VideoPreview> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard && guard->m_isPreviewActive && guard->window() && guard->isVisible())
            guard->m_playerView->setFocus(Qt::OtherFocusReason);
    });
}

void VideoPreview::hideEvent(QHideEvent* event)
{
    // Hidden by the pane (a new selection, the pane closed), not by the window being minimised.
    if (!event->spontaneous())
        m_player->pause();
    QWidget::hideEvent(event);
}

void VideoPreview::mediaStatusChanged()
{
    if (m_player->isSourcePending())
        return;
    const QMediaPlayer* player = m_player->mediaPlayer();
    switch (player->mediaStatus()) {
    case QMediaPlayer::InvalidMedia:
        fail();
        break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        // Loaded with neither a length nor a picture: nothing here can be shown or played.
        if (player->duration() <= 0 && !player->hasVideo())
            fail();
        else if (m_state == State::loading)
            setState(State::playable);
        break;
    default:
        break;
    }
}

void VideoPreview::fail()
{
    // The player is left alone: asked to pause, one that failed reports itself loaded again, with
    // nothing in it.
    if (m_state == State::failed)
        return;
    m_playerView->hide();
    m_failedView = new ContentUnavailableView(QStringLiteral("Could not play video"), QStringLiteral("film"),
                                              QFileInfo(currentUrl().toLocalFile()).fileName(), this);
    layout()->addWidget(m_failedView);
    // A child added to a shown widget's layout shows only on a later turn: the failure is shown as it
    // is reported.
    m_failedView->show();
    setState(State::failed);
}

void VideoPreview::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
