/*
 * Keeps one shared reduce-motion flag, created on the first call of shared(); setReduceMotion
 * emits reduceMotionChanged only when the value really changes.
 */
#include "theme/MotionPreference.h"

MotionPreference::MotionPreference(QObject* parent) : QObject(parent) {}

MotionPreference& MotionPreference::shared()
{
    static MotionPreference* preference = new MotionPreference(); // lives as long as the UI thread
    return *preference;
}

void MotionPreference::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    Q_EMIT reduceMotionChanged(reduceMotion);
}
