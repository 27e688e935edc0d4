/*
 * Runs the pin model's pending spacer change, either at once or as an eased animation whose frames
 * are written back into the model, each frame followed by frameApplied().
 */
#include "transcript/scroll/TranscriptSpacerAnimation.h"

#include "transcript/scroll/TranscriptPinModel.h"

TranscriptSpacerAnimation::TranscriptSpacerAnimation(TranscriptPinModel& pin, QObject* parent)
    : QObject(parent), m_pin(pin)
{
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Frames that arrive after the pin is gone leave the model alone.
        if (!m_pin.pinnedMessageID())
            return;
        m_pin.setFrozenPinnedSpacerHeight(value.toDouble());
        Q_EMIT frameApplied();
    });
}

TranscriptSpacerAnimation::~TranscriptSpacerAnimation()
{
    m_animation.stop();
}

bool TranscriptSpacerAnimation::start(bool reduceMotion)
{
    // Stopped before the request is taken, so with no pin and no request a stale run still ends.
    if (!m_pin.pinnedMessageID() && isRunning())
        m_animation.stop();
    const std::optional<TranscriptPinModel::SpacerAnimation> animation = m_pin.takeSpacerAnimation();
    if (!animation)
        return false;
    m_animation.stop();
    if (reduceMotion || animation->from == animation->to) {
        m_pin.setFrozenPinnedSpacerHeight(animation->to);
        return true;
    }
    m_animation.setStartValue(animation->from);
    m_animation.setEndValue(animation->to);
    m_animation.setDuration(animation->durationMs);
    m_animation.start();
    // False: from here the frames drive further passes.
    return false;
}
