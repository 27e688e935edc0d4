#pragma once

#include <QAbstractButton>

// A button drawn differently while the pointer is over it: it keeps whether it is, and repaints when
// that changes. Hover is taken from both the enter/leave and the hover events, so a button hovered
// by a synthetic enter event (a test, the gallery) looks as it does under a real pointer. Subclasses
// paint with isHovered() and never track the pointer themselves. Return and Enter press a focused
// button as Space does; subclasses draw the focus ring (FocusRing) in their paintEvent.
class HoverButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverButton)

public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    // Told when isHovered() changed, before the repaint.
    virtual void hoverChanged() {}

private:
    bool m_hovered = false;
};
