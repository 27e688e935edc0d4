#pragma once

#include "transcript/CopyFeedback.h"
#include "transcript/PasteboardCopy.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

// A small copy button: copies its text (never shown) as plain text, then shows a green check (or a
// red mark should the copy fail) until its timeout passes. Every press schedules its own return to
// idle and earlier ones are not cancelled, so a second press shortly after a first returns to idle
// with the first one's timeout. Never takes focus.
class CopyActionButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyActionButton)

public:
    using CopyState = CopyFeedback::State;

    // Runs `job` after `delayMs` on the UI thread unless `context` is gone; tests replace it.
    using Scheduler = std::function<void(int delayMs, QObject* context, std::function<void()> job)>;
    using Copier = std::function<std::optional<PasteboardCopy::Error>(const QString&)>;

    CopyActionButton(const QString& copyText, const QString& tooltip, const QString& accessibilityLabel,
                     double timeoutSeconds, qreal fontSize, QWidget* parent = nullptr);

    // What a press copies: the text set last, or what the source set last gives at the press.
    QString copyText() const { return m_copyTextSource ? m_copyTextSource() : m_copyText; }
    void setCopyText(const QString& text)
    {
        m_copyText = text;
        m_copyTextSource = nullptr;
    }
    // For a text too costly to make before it is asked for (the whole of what is shown cut).
    void setCopyTextSource(std::function<QString()> source) { m_copyTextSource = std::move(source); }
    CopyState state() const { return feedback()->state(); }
    // Shows (and from now on sets) `feedback`, kept outside the button, instead of its own; the
    // resets of presses are scheduled on the feedback, so they still come when the button is gone.
    // nullptr: its own again.
    void setFeedback(CopyFeedback* feedback);
    CopyFeedback* feedback() const { return m_feedback ? m_feedback.data() : m_ownFeedback; }

    std::function<void()> onCopy;
    std::function<void(PasteboardCopy::Error)> onError;
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setCopier(Copier copier) { m_copier = std::move(copier); }

    // The press: copy, show the result, schedule the return to idle.
    void copy();

    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    QString m_copyText;
    std::function<QString()> m_copyTextSource;
    QString m_tooltip;
    QString m_accessibilityLabel;
    int m_timeoutMs;
    qreal m_fontSize;
    Scheduler m_scheduler;
    Copier m_copier;
    CopyFeedback* m_ownFeedback;
    QPointer<CopyFeedback> m_feedback;
};
