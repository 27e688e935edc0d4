/*
 * Hosts one player and a focusable view that fills the widget. configure loads a URL only when it
 * differs from the current one and attaches the player on every call. It moves focus to the view
 * on a later turn when the preview becomes active or shows a new file. Playback pauses when the
 * pane hides the widget and when the widget is destroyed.
 */
#include "preview/VideoPreview.h"

#include "preview/FocusableMediaPlayerView.h"
#include "preview/PreviewMediaPlayer.h"

#include <QHideEvent>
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
}

VideoPreview::~VideoPreview()
{
    m_player->pause();
    // Children are deleted in creation order, player first, so the view is detached from the
    // player here before that happens.
    m_playerView->setPlayer(nullptr);
}

void VideoPreview::configure(const QUrl& url, bool isPreviewActive)
{
    // An unset URL on the first call counts as a change.
    const bool urlChanged = !m_currentUrl || *m_currentUrl != url;
    const bool wasActive = std::exchange(m_isPreviewActive, isPreviewActive);
    if (urlChanged) {
        m_currentUrl = url;
        m_player->setSource(url);
    }
    m_playerView->setPlayer(m_player);
    if (!isPreviewActive)
        return;
    // Focus moves only on a switch to active or on a new file, so repeated calls with the same
    // state leave the focus alone.
    if (!wasActive || urlChanged)
        requestPlayerFocus();
}

void VideoPreview::requestPlayerFocus()
{
    QPointer<VideoPreview> guard(this);
    // Deferred to the next turn. The guard covers deletion, and the state and visibility are
    // checked again at that time.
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
