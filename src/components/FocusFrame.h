#pragma once

#include <QPointer>
#include <QWidget>

// The focus ring of a large scrolling view (the transcript, a folder listing, a text editor): a
// see-through layer over the whole of its parent that ignores the pointer and draws the ring along
// the parent's edge while `target` holds the focus. It follows the parent's size and the target's
// focus by itself.
class FocusFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusFrame)

public:
    // Laid over `parent`; `target` is the widget whose focus it shows (the parent when null).
    static FocusFrame* install(QWidget* parent, QWidget* target = nullptr, qreal radius = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusFrame(QWidget* parent, QWidget* target, qreal radius);

    QPointer<QWidget> m_target;
    qreal m_radius;
};
