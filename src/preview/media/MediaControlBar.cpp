/*
 * Builds the strip under a media preview: a play/pause button, a position slider that takes the
 * spare width, and a right-aligned time label, in one row. Button clicks and slider moves drive
 * the PreviewMediaPlayer. The player's playingChanged, positionChanged and durationChanged signals
 * come back to set the button's symbol, the slider's value and range, and the label. While the
 * slider is held down, the player's position no longer moves the knob, and the label shows the
 * dragged position. applyColors runs at construction and on each palette change, and ends by
 * refreshing the button.
 */
#include "preview/media/MediaControlBar.h"

#include "components/ButtonKeys.h"
#include "preview/media/MediaPlayButton.h"
#include "preview/media/MediaPositionSlider.h"
#include "preview/media/PreviewMediaPlayer.h"
#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int iconSide = 16;

} // namespace

MediaControlBar::MediaControlBar(PreviewMediaPlayer& player, MediaControlTone tone, QWidget* parent)
    : QWidget(parent), m_player(player), m_tone(tone), m_playButton(new MediaPlayButton(tone, this)),
      m_slider(new MediaPositionSlider(tone, this)), m_time(new QLabel(this))
{
    setFixedHeight(barHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 14, 0);
    layout->setSpacing(10);

    // Tab focus only, so a click on the button leaves the focus with the player view around the
    // bar.
    m_playButton->setFocusPolicy(Qt::TabFocus);
    m_playButton->setFixedSize(30, 30);
    m_playButton->setIconSize(QSize(iconSide, iconSide));
    m_playButton->setCursor(Qt::PointingHandCursor);
    ButtonKeys::pressOnReturn(m_playButton);
    layout->addWidget(m_playButton);
    // A stretch of 1 gives the slider all the width the button and the label do not need.
    layout->addWidget(m_slider, 1);

    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(UiFont::system(11, QFont::Medium));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_time);

    // The toggle asks the player for its current state rather than going by the symbol on the
    // button.
    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_player.isPlaying())
            m_player.pause();
        else
            m_player.play();
    });
    // sliderMoved comes only while the knob is held, so the player seeks live during a drag;
    // updateTime then reads the knob, because the slider is down.
    connect(m_slider, &MediaPositionSlider::sliderMoved, this, [this](int value) {
        m_player.setPosition(value);
        updateTime();
    });
    // The arrows and Page keys on the focused slider seek as a drag does.
    connect(m_slider, &QAbstractSlider::actionTriggered, this, [this] {
        // A held slider already seeks through sliderMoved. Here sliderPosition has taken the keyed
        // step but value has not yet, which is why sliderPosition is read.
        if (m_slider->isSliderDown())
            return;
        m_player.setPosition(m_slider->sliderPosition());
        updateTime();
    });
    connect(&m_player, &PreviewMediaPlayer::playingChanged, this, &MediaControlBar::updatePlayButton);
    connect(&m_player, &PreviewMediaPlayer::positionChanged, this, [this](qint64 position) {
        // A held knob stays under the pointer. The position is capped at the maximum, itself at
        // most INT_MAX, so the int cast cannot overflow.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(qMin<qint64>(position, m_slider->maximum())));
        updateTime();
    });
    connect(&m_player, &PreviewMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts in int milliseconds, so a negative duration gives a 0..0 range and
        // anything past INT_MAX is cut to INT_MAX.
        m_slider->setRange(0, int(qBound<qint64>(0, duration, qint64(INT_MAX))));
        updateTime();
    });
    // Takes the duration the player has now, because the connection above only hears later
    // changes.
    m_slider->setRange(0, int(qBound<qint64>(0, m_player.duration(), qint64(INT_MAX))));
    // applyColors also calls updatePlayButton, so the button has its symbol before any
    // playingChanged arrives.
    applyColors();
    updateTime();
}

QString MediaControlBar::timeText(qint64 ms)
{
    // Worked: 3725000 ms gives 3725 s, so 1 h, 2 min and 5 s, shown as "1:02:05". 65000 ms gives
    // "1:05". Below an hour the minutes are not padded.
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString MediaControlBar::positionText(qint64 position, qint64 duration)
{
    return timeText(position) + QStringLiteral(" / ") + timeText(duration);
}

void MediaControlBar::updatePlayButton()
{
    const bool playing = m_player.isPlaying();
    const QString name = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    m_playButton->setSymbol(symbol);
    m_playButton->setToolTip(name);
    m_playButton->setAccessibleName(name);
}

void MediaControlBar::updateTime()
{
    const qint64 duration = m_player.duration();
    // During a drag the label follows the knob, not the player.
    const qint64 position = m_slider->isSliderDown() ? m_slider->sliderPosition() : m_player.position();
    m_time->setText(positionText(position, duration));
    // Room for the longest text of this duration with every digit at its widest, so the slider does
    // not shift as the time runs.
    QString widest = positionText(duration, duration);
    // Worked: a duration of 1:23:45 gives "1:23:45 / 1:23:45", measured as "0:00:00 / 0:00:00".
    for (QChar& c : widest)
        if (c.isDigit())
            c = QLatin1Char('0');
    const int width = m_time->fontMetrics().horizontalAdvance(widest) + 2;
    // The width is set only when it differs, so each tick does not ask for a new layout.
    if (m_time->minimumWidth() != width)
        m_time->setMinimumWidth(width);
}

void MediaControlBar::applyColors()
{
    QPalette palette = m_time->palette();
    // Over a video the time is a fixed translucent white; on the pane it follows the palette's
    // secondary foreground.
    const QColor secondary = m_tone == MediaControlTone::video
                                 ? QColor(255, 255, 255, 200)
                                 : AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);
    palette.setColor(QPalette::WindowText, secondary);
    m_time->setPalette(palette);
    updatePlayButton();
}

void MediaControlBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void MediaControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The video tone fills the whole bar, square, with one opaque dark colour and no border.
    if (m_tone == MediaControlTone::video) {
        painter.fillRect(rect(), QColor(22, 22, 24));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(AppPalette::border().resolve(this));
    painter.setBrush(AppPalette::card().resolve(this));
    // The half-pixel inset puts the 1-pixel border on pixel centres, inside the widget, so it
    // stays sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
