/*
 * Builds the audio preview as a centred column: a waveform symbol, the wrapped file name and a
 * compact player view, with stretches above and below. The widget owns one PreviewMediaPlayer,
 * hands it to the player view for controls and keys, and sets its source last.
 */
#include "preview/media/AudioPreview.h"

#include "components/SymbolImage.h"
#include "preview/media/FocusableMediaPlayerView.h"
#include "preview/media/MediaControlBar.h"
#include "preview/media/PreviewMediaPlayer.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QVBoxLayout>

AudioPreview::AudioPreview(const QUrl& url, std::function<void()> activatePreview, QWidget* parent)
    : QWidget(parent), m_url(url), m_player(new PreviewMediaPlayer(this)),
      m_name(new QLabel(QFileInfo(url.toLocalFile()).fileName(), this)),
      m_playerView(
          new FocusableMediaPlayerView(*m_player, FocusableMediaPlayerView::Content::audioOnly, this))
{
    setObjectName(QStringLiteral("AudioPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* symbol = new SymbolImage(
        QStringLiteral("waveform.circle"), 60, QFont::Normal,
        [](const QWidget* w) { return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, w); },
        QSize(), this);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(UiFont::system(13, QFont::DemiBold));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    TextStyle::setForegroundLevel(m_name, AppPalette::ForegroundLevel::primary);
    layout->addWidget(m_name);

    m_playerView->setFixedHeight(playerHeight);
    m_playerView->controls()->setFixedHeight(playerHeight);
    m_playerView->setActivatePreview(std::move(activatePreview));
    layout->addWidget(m_playerView);
    layout->addStretch(1);

    m_player->setSource(url);
}

AudioPreview::~AudioPreview()
{
    m_player->pause();
    // Children are deleted in creation order, so the player goes before the view; clearing the
    // view's player first keeps a key press from reaching a deleted player.
    m_playerView->setPlayer(nullptr);
}

QString AudioPreview::name() const
{
    return m_name->text();
}

void AudioPreview::hideEvent(QHideEvent* event)
{
    // Only a non-spontaneous hide, one the application makes, pauses playback; a spontaneous one
    // from the window system, such as minimising the window, leaves it playing.
    if (!event->spontaneous())
        m_player->pause();
    QWidget::hideEvent(event);
}
