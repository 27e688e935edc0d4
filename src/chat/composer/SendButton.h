#pragma once

#include "engine/ChatTurnStatus.h"

#include <QAbstractButton>

// The composer's send / stop button: 28 × 28 points, a bold symbol on a rounded fill. Its look and
// whether it can be pressed follow the current turn and whether there is anything to send; what a
// press does is the chat's business (send while ready, stop while a turn runs). Never takes the focus.
class SendButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendButton)

public:
    static constexpr int side = 28;
    static constexpr qreal cornerRadius = 6;

    enum class Fill
    {
        primary,      // the palette's primary colour
        blockedInput, // the input colour at 0.72
        red,          // system red at 0.88
        faintRed      // system red at 0.44
    };
    enum class Foreground
    {
        primaryForeground,
        secondaryLabel,
        white
    };
    struct Appearance
    {
        QString symbol;
        Foreground foreground;
        Fill fill;
        QString help;
        bool enabled;

        friend bool operator==(const Appearance&, const Appearance&) = default;
    };

    static Appearance appearanceFor(ChatTurnStatus status, bool isSendBlocked);

    explicit SendButton(QWidget* parent = nullptr);

    void setState(ChatTurnStatus status, bool isSendBlocked);
    const Appearance& appearance() const { return m_appearance; }

    QSize sizeHint() const override;

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Appearance m_appearance;
};
