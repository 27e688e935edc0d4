#pragma once

#include "components/HoverButton.h"

#include <QPixmap>
#include <QPropertyAnimation>

// The round "Scroll to latest" button that floats over the bottom of the transcript: an arrow in a
// 28-pixel circle with a soft shadow. It comes and goes with a fade and a short rise from the bottom
// edge (setShown); with reduced motion it just appears and disappears. It never takes the focus.
class ScrollToBottomButton final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollToBottomButton)
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)

public:
    static constexpr int diameter = 28;
    // Room around the circle for the shadow.
    static constexpr int margin = 8;
    // How far below its place the button starts when it comes in.
    static constexpr int riseDistance = 12;

    explicit ScrollToBottomButton(QWidget* parent = nullptr);

    void setShown(bool shown, bool animate);
    bool isShown() const { return m_shown; }
    qreal reveal() const { return m_reveal; }
    void setReveal(qreal reveal);
    // Places the button with its circle's bottom `gap` above `bottomY`, centred on `centreX`.
    void place(int centreX, int bottomY, int gap);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reposition();
    // The shadow, the circle and the arrow, without the fade.
    void paintFace(QPainter& p) const;

    // The face as last painted whole, and what it was painted for: the transcript repaints under the
    // button on every streamed delta, and its soft shadow is the costly part.
    QPixmap m_face;
    QList<QRgb> m_faceKey;

    QPropertyAnimation m_animation;
    qreal m_reveal = 0;
    bool m_shown = false;
    QPoint m_anchor;
};
