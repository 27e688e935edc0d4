/*
 * Lays a pointer-transparent child over the whole of its parent and paints a focus ring on it only
 * while the target holds the focus. It filters events from both the parent and the target. A
 * resize of the parent refits and raises the layer, and a child added to the parent raises it
 * again. A focus change on the target raises and repaints it, so paintEvent reads the focus state
 * afresh through FocusRing::isShown.
 */
#include "components/FocusFrame.h"

#include "theme/FocusRing.h"

#include <QEvent>
#include <QPainter>

FocusFrame* FocusFrame::install(QWidget* parent, QWidget* target, qreal radius)
{
    return new FocusFrame(parent, target ? target : parent, radius);
}

FocusFrame::FocusFrame(QWidget* parent, QWidget* target, qreal radius)
    : QWidget(parent), m_target(target), m_radius(radius)
{
    setObjectName(QStringLiteral("FocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    // When the target is the parent, the parent is already being watched.
    if (target != parent)
        target->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget()) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == m_target) {
            raise();
            update();
        }
        break;
    case QEvent::ChildAdded:
        // Stays above whatever the parent shows later (the scroll area's content, an overlay scroller).
        if (watched == parentWidget())
            raise();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent*)
{
    // m_target is a QPointer, so once the target is destroyed it reads null and nothing is
    // painted.
    if (!m_target || !FocusRing::isShown(m_target))
        return;
    QPainter p(this);
    FocusRing::paint(p, QRectF(rect()), m_radius, this);
}
