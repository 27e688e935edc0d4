#pragma once

#include <QObject>
#include <QVariantAnimation>

class TranscriptPinModel;

// Grows or shrinks the pin's spacer to the height the pin model asks for, writing each frame into the
// model as its frozen spacer height. The owner calls start() from its pass; each frame emits
// frameApplied(), after which the owner runs a pass to apply it.
class TranscriptSpacerAnimation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptSpacerAnimation)

public:
    explicit TranscriptSpacerAnimation(TranscriptPinModel& pin, QObject* parent = nullptr);
    ~TranscriptSpacerAnimation() override;

    // Takes the model's pending spacer animation, if any, and runs it; with reduced motion (or nothing
    // to move) the spacer takes its height at once and this returns true: the owner's pass must run
    // again. Also stops a running animation once nothing is pinned.
    bool start(bool reduceMotion);
    void stop() { m_animation.stop(); }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    void frameApplied();

private:
    TranscriptPinModel& m_pin;
    QVariantAnimation m_animation;
};
