/*
 * Stacks an optional video surface above a media control bar and turns clicks and key presses into
 * player actions. A mouse press on the view, or on any control-bar child through the event filter,
 * runs the activation callback and then takes keyboard focus. Key presses go to
 * MediaPlayerControl::handleKey with the current keys player, and those it does not handle fall
 * through to QWidget.
 */
#include "preview/media/FocusableMediaPlayerView.h"

#include "preview/media/MediaControlBar.h"
#include "preview/media/PreviewMediaPlayer.h"
#include "preview/media/VideoSurface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

FocusableMediaPlayerView::FocusableMediaPlayerView(PreviewMediaPlayer& player, Content content,
                                                   QWidget* parent)
    : QWidget(parent), m_keysPlayer(&player),
      m_controls(new MediaControlBar(
          player, content == Content::video ? MediaControlTone::video : MediaControlTone::pane, this))
{
    // Strong focus lets both clicks and Tab give the view focus, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(content == Content::video ? QStringLiteral("Video player")
                                                : QStringLiteral("Audio player"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content == Content::video) {
        m_surface = new VideoSurface(this);
        // The surface's sink receives the player's frames; an audio-only view creates no surface,
        // so surface() stays null.
        player.setVideoSink(m_surface->videoSink());
        layout->addWidget(m_surface, 1);
    }
    layout->addWidget(m_controls);
    // A press on a control focuses the player too, so the keys work right after a click on Play.
    for (QWidget* control : m_controls->findChildren<QWidget*>())
        control->installEventFilter(this);
}

void FocusableMediaPlayerView::setActivatePreview(std::function<void()> activatePreview)
{
    m_activatePreview = std::move(activatePreview);
}

void FocusableMediaPlayerView::activateAndFocus()
{
    if (m_activatePreview)
        m_activatePreview();
    setFocus(Qt::MouseFocusReason);
}

void FocusableMediaPlayerView::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are not looked at: Shift+Space plays or pauses as well.
    if (MediaPlayerControl::handleKey(event->key(), m_keysPlayer)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FocusableMediaPlayerView::mousePressEvent(QMouseEvent* event)
{
    activateAndFocus();
    QWidget::mousePressEvent(event);
}

bool FocusableMediaPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        activateAndFocus();
    // The filter only observes the press; returning the base result lets the control still receive
    // and act on it.
    return QWidget::eventFilter(watched, event);
}
