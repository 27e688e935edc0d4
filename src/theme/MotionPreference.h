#pragma once

#include <QObject>

// Whether the desktop asks for reduced motion: the one place every view reads it from. Under it no
// animation runs: a panel appears at once, a spinner stands still, a shimmer shows its plain text.
// Animations read it when they would start and may follow `reduceMotionChanged`.
//
// Like the application palette it is one value for the whole UI thread (`shared()`); the composition
// root feeds it from the appearance controller. Never written from anywhere else but tests.
class MotionPreference final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MotionPreference)

public:
    explicit MotionPreference(QObject* parent = nullptr);

    static MotionPreference& shared();
    // The shared value, for the many readers that only ask.
    static bool isReduced() { return shared().reduceMotion(); }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);

private:
    bool m_reduceMotion = false;
};
