/*
 * Carries out the copy button's press, shows its result and paints it. A press sends copyText() to
 * the copier, sets whichever CopyFeedback is shown to copied or failed, and schedules that same
 * feedback's return to idle. showState() runs on every state change of the shown feedback: it sets
 * the tooltip and accessible name and repaints. paintEvent() picks the symbol, colour and backdrop
 * from the state.
 */
#include "transcript/CopyActionButton.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>

CopyActionButton::CopyActionButton(const QString& copyText, const QString& tooltip,
                                   const QString& accessibilityLabel, double timeoutSeconds, qreal fontSize,
                                   QWidget* parent)
    : QAbstractButton(parent), m_copyText(copyText), m_tooltip(tooltip),
      m_accessibilityLabel(accessibilityLabel), m_timeoutMs(int(std::lround(timeoutSeconds * 1000))),
      m_fontSize(fontSize), m_scheduler([](int delayMs, QObject* context, std::function<void()> job) {
          // QTimer::singleShot with a context object drops the job if the context is destroyed
          // before the delay ends.
          QTimer::singleShot(delayMs, context, std::move(job));
      }),
      m_copier(&PasteboardCopy::copy), m_ownFeedback(new CopyFeedback(this))
{
    setFocusPolicy(Qt::TabFocus);
    // Matches sizeHint(), so layouts never stretch or shrink the button.
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &CopyActionButton::copy);
    connect(m_ownFeedback, &CopyFeedback::stateChanged, this, &CopyActionButton::showState);
    // Sets the idle tooltip and accessible name before any state change arrives.
    showState();
}

void CopyActionButton::setFeedback(CopyFeedback* feedback)
{
    // Showing the same feedback again would only add duplicate connections.
    if (feedback == m_feedback.data())
        return;
    // Drops the old feedback's connections, so its later state changes no longer repaint this
    // button.
    if (m_feedback)
        disconnect(m_feedback, nullptr, this, nullptr);
    m_feedback = feedback;
    if (feedback) {
        connect(feedback, &CopyFeedback::stateChanged, this, &CopyActionButton::showState);
        // Gone first (another chat shown), the button falls back to its own.
        connect(feedback, &QObject::destroyed, this, &CopyActionButton::showState);
    }
    // Shows the new feedback's current state at once, which may already be copied or failed.
    showState();
}

void CopyActionButton::copy()
{
    // Taken once, so the result and its scheduled reset go to the same feedback even if a callback
    // calls setFeedback() in between.
    CopyFeedback* shown = feedback();
    // An empty optional from the copier means the copy succeeded.
    if (const auto error = m_copier(copyText())) {
        if (onError)
            onError(*error);
        shown->setState(CopyState::failed);
    } else {
        if (onCopy)
            onCopy();
        shown->setState(CopyState::copied);
    }
    // The feedback is the timer's context, so the reset still fires after the button is destroyed,
    // and is dropped only with the feedback.
    m_scheduler(m_timeoutMs, shown, [shown] { shown->setState(CopyState::idle); });
}

void CopyActionButton::showState()
{
    switch (state()) {
    case CopyState::idle:
        setToolTip(m_tooltip);
        setAccessibleName(m_accessibilityLabel);
        break;
    case CopyState::copied:
        setToolTip(QStringLiteral("Copied"));
        setAccessibleName(QStringLiteral("Copied"));
        break;
    case CopyState::failed:
        setToolTip(QStringLiteral("Copy failed"));
        setAccessibleName(QStringLiteral("Copy failed"));
        break;
    }
    update();
}

void CopyActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QString symbol = QStringLiteral("square.on.square");
    QColor color = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);
    const CopyState shown = state();
    // Copied draws a green check and failed a red mark, over a rounded backdrop in the same system
    // colour resolved with 0.12.
    if (shown != CopyState::idle) {
        const AppColor& system =
            shown == CopyState::copied ? AppPalette::systemGreen() : AppPalette::systemRed();
        symbol = shown == CopyState::copied ? QStringLiteral("checkmark") : QStringLiteral("exclamationmark");
        color = system.resolve(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(shape, system.resolve(this, 0.12));
    } else if (isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(shape, AppPalette::accent().resolve(this));
    }
    // The symbol box comes from the font size and is centred in the 22 by 22 button.
    const int box = IconRegistry::symbolBoxSize(m_fontSize);
    IconRegistry::paint(p, QRectF((width() - box) / 2.0, (height() - box) / 2.0, box, box), symbol,
                        m_fontSize, QFont::Medium, color);
    FocusRing::paintIfShown(p, QRectF(rect()), 5, this);
}

void CopyActionButton::keyPressEvent(QKeyEvent* event)
{
    // Keys that ButtonKeys does not take as a press go to QAbstractButton, which handles Space.
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
