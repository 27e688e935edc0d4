/*
 * A full-parent layer that hosts one panel. It watches its parent's resize events to stay the
 * parent's size and to place the panel by its anchor. It can paint a black dim behind the panel. A
 * press that misses the panel emits `outsideClicked`. `dismiss` stops watching the parent, hides
 * the layer and defers its deletion.
 */
#include "components/OverlayHost.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

OverlayHost::OverlayHost(QWidget* parent, double dimming) : QWidget(parent, Qt::SubWindow), m_dimming(dimming)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without this filter, the layer and an anchored panel would keep their old geometry when the
    // parent resizes.
    if (parent)
        parent->installEventFilter(this);
    layoutOverParent();
    raise();
}

void OverlayHost::setPanel(QWidget* panel, Anchor anchor, QPoint offset)
{
    m_panel = panel;
    m_anchor = anchor;
    m_offset = offset;
    if (panel->parentWidget() != this)
        panel->setParent(this);
    panel->show();
    layoutOverParent();
    raise();
}

void OverlayHost::dismiss()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

void OverlayHost::layoutOverParent()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    // A panel that is not the layer's child is a sibling the caller places, so it is left where it
    // is.
    if (!m_panel || m_panel->parentWidget() != this)
        return;
    switch (m_anchor) {
    case Anchor::none:
        break;
    case Anchor::center: {
        const QSize size = m_panel->size(); // a centred panel keeps the size it chose
        m_panel->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        break;
    }
    case Anchor::bottomLeft: {
        // Uses the panel's size hint. For example, with a layer 600 high, offset (12, 12) and a
        // hint of 200×100, the panel geometry is (12, 488, 200, 100).
        const QSize size = m_panel->sizeHint();
        m_panel->setGeometry(m_offset.x(), height() - m_offset.y() - size.height(), size.width(),
                             size.height());
        break;
    }
    }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutOverParent();
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::paintEvent(QPaintEvent*)
{
    // With a dimming of zero or less, nothing is painted and the parent shows through.
    if (m_dimming <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(m_dimming)));
}

void OverlayHost::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from reaching widgets under the layer, even when it lands on
    // the panel's area.
    event->accept();
    // A press the panel left unhandled comes up to the layer: it is still no click outside.
    if (m_panel && m_panel->parentWidget() == this &&
        m_panel->geometry().contains(event->position().toPoint()))
        return;
    Q_EMIT outsideClicked();
}
