#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

// A layer over the whole of its parent for one overlay panel (a popover, a sheet-like panel, a
// recent-chats list): it keeps the parent's size, reports a click anywhere outside the panel
// (`outsideClicked`), may dim what lies behind, and places the panel whenever the parent resizes.
// The panel is the layer's child, or a sibling above it that the caller places itself. The layer
// comes above its siblings when made; whatever is made later comes above it.
//
// It stands for a window of its own: keys pressed in a panel inside it are the panel's, so the
// chat's Escape leaves them alone. It never closes itself; its owner decides on `outsideClicked`.
class OverlayHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayHost)

public:
    // Where the panel sits in the layer: centred, or its bottom-left corner `offset` in from the
    // layer's bottom-left corner.
    enum class Anchor
    {
        none,
        center,
        bottomLeft
    };

    // `dimming` is the black alpha painted behind the panel (0: clear).
    explicit OverlayHost(QWidget* parent, double dimming = 0);

    // Shows `panel` (made the layer's child) at `anchor`; `offset` counts inwards from the anchor.
    void setPanel(QWidget* panel, Anchor anchor, QPoint offset = {});
    QWidget* panel() const { return m_panel; }

    // Out of sight at once, deleted once the event that dismissed it is over.
    void dismiss();

Q_SIGNALS:
    void outsideClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutOverParent();

    double m_dimming;
    QPointer<QWidget> m_panel;
    Anchor m_anchor = Anchor::none;
    QPoint m_offset;
};
