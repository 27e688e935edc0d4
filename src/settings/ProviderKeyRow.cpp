#include "settings/ProviderKeyRow.h"

#include "platform/DelayedJob.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsStatusPill.h"
#include "theme/AppPalette.h"
#include "theme/MotionPreference.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

ProviderKeyRow::ProviderKeyRow(const Config& config, KeySetter setKey, UrlOpener openURL, QWidget* parent)
    : QWidget(parent), m_setKey(std::move(setKey)), m_openURL(std::move(openURL)), m_keyURL(config.keyURL),
      m_showJob(new DelayedJob(kShowAfterMs, this)), m_hideJob(new DelayedJob(kHideAfterMs, this))
{
    auto* trailing = new QWidget;
    auto* column = new QVBoxLayout(trailing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    status->addStretch(1);
    m_hint = new QLabel(QStringLiteral("Saved · engine restarting…"), trailing);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(UiFont::system(12));
    TextStyle::setColor(m_hint, AppPalette::mutedForeground());
    // The hint keeps its place while hidden, so the pill and the link never jump when it comes and goes.
    QSizePolicy keepSpace = m_hint->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_hint->setSizePolicy(keepSpace);
    m_hintOpacity = new QGraphicsOpacityEffect(m_hint);
    m_hintOpacity->setOpacity(0.0);
    m_hint->setGraphicsEffect(m_hintOpacity);
    m_hintFade = new QPropertyAnimation(m_hintOpacity, "opacity", this);
    m_hintFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hintFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_showSaved)
            m_hint->hide();
    });
    m_hint->hide();
    status->addWidget(m_hint);
    // The app's one reduce-motion source.
    m_reduceMotion = MotionPreference::isReduced();
    connect(&MotionPreference::shared(), &MotionPreference::reduceMotionChanged, this,
            [this](bool reduce) { m_reduceMotion = reduce; });

    m_pill = new SettingsStatusPill(QStringLiteral("Missing"), AppPalette::systemYellow(), trailing);
    status->addWidget(m_pill);

    if (config.isEnabled) {
        auto* link = new SettingsLink(QStringLiteral("Get key"), trailing);
        connect(link, &SettingsLink::clicked, this, [this] {
            if (m_openURL)
                m_openURL(m_keyURL);
        });
        m_link = link;
    } else {
        auto* text = new QLabel(QStringLiteral("Get key"), trailing);
        text->setFont(UiFont::system(13));
        TextStyle::setColor(text, AppPalette::mutedForeground());
        m_link = text;
    }
    status->addWidget(m_link);
    column->addLayout(status);

    m_field = new SettingsSecretField(config.placeholder, trailing);
    m_field->setAccessibleName(config.title + QStringLiteral(" API key"));
    m_field->setEnabled(config.isEnabled);
    column->addWidget(m_field, 0, Qt::AlignRight);

    m_subtitle = config.subtitle;
    m_row = new SettingsRow(config.title, config.subtitle, trailing, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    setEnabled(config.isEnabled);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_setKey)
            m_setKey(text);
    });
}

void ProviderKeyRow::setHintTimings(int showAfterMs, int hideAfterMs)
{
    m_showJob->setDelayMs(showAfterMs);
    m_hideJob->setDelayMs(hideAfterMs);
}

void ProviderKeyRow::setHintTimers(ManualTimers* timers)
{
    m_showJob->setTimers(timers);
    m_hideJob->setTimers(timers);
}

void ProviderKeyRow::setKey(const QString& text, bool isConnected)
{
    m_pill->setStatus(isConnected ? QStringLiteral("Connected") : QStringLiteral("Missing"),
                      isConnected ? AppPalette::systemGreen() : AppPalette::systemYellow());
    const bool changed = m_hasKeyText && text != m_keyText;
    m_keyText = text;
    m_hasKeyText = true;
    if (m_field->text() != text)
        m_field->setText(text);
    if (changed)
        showSavedHint();
}

void ProviderKeyRow::setStoreError(const std::optional<QString>& reason)
{
    m_storeError = reason;
    // In place of what the key is for, as the memory rows show a failed switch: the key typed is
    // held in memory only, and the field keeps it until it is stored or cleared.
    m_row->setSubtitle(reason ? QStringLiteral("The key could not be stored: %1").arg(*reason) : m_subtitle);
    if (reason && m_showSaved)
        setHintShown(false);
}

void ProviderKeyRow::showSavedHint()
{
    // A newer edit cancels the pending schedule, but never hides a hint already shown: the new
    // schedule shows it again, so it stays up without flicker.
    m_hideJob->cancel();
    m_showJob->schedule([this] {
        // A key that could not be stored is not "Saved".
        if (m_storeError)
            return;
        setHintShown(true);
        m_hideJob->schedule([this] { setHintShown(false); });
    });
}

void ProviderKeyRow::setHintShown(bool shown)
{
    m_showSaved = shown;
    m_hintFade->stop();
    const qreal target = shown ? 1.0 : 0.0;
    if (shown)
        m_hint->show();
    if (m_reduceMotion) {
        m_hintOpacity->setOpacity(target);
        m_hint->setVisible(shown);
        return;
    }
    // In over 0.2 s, out over 0.3 s, both easing in and out.
    m_hintFade->setDuration(shown ? kFadeInMs : kFadeOutMs);
    m_hintFade->setStartValue(m_hintOpacity->opacity());
    m_hintFade->setEndValue(target);
    m_hintFade->start();
}

qreal ProviderKeyRow::hintOpacity() const
{
    return m_hint->isVisible() ? m_hintOpacity->opacity() : 0.0;
}

bool ProviderKeyRow::isHintFading() const
{
    return m_hintFade->state() == QAbstractAnimation::Running;
}
