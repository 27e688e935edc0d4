/*
 * Draws the composer's rounded card and arranges the text field above a bar with the model button
 * at the left and the send button at the right. The box watches the field's focus changes so that
 * its outline is repainted as either a plain border or the focus ring.
 */
#include "chat/composer/ComposerBox.h"

#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ModelPickerButton.h"
#include "chat/composer/SendButton.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ComposerBox::ComposerBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    m_edit = new ComposerEdit(this);
    column->addWidget(m_edit);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    m_modelButton = new ModelPickerButton(this);
    bar->addWidget(m_modelButton, 0, Qt::AlignVCenter);
    bar->addSpacing(12);
    bar->addStretch(1);
    m_sendButton = new SendButton(this);
    bar->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    column->addLayout(bar);
    // Without this filter the box would not repaint when the field gains or loses focus, and the
    // ring would lag behind.
    m_edit->installEventFilter(this);
}

bool ComposerBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only observed, never consumed, so the field still handles its own focus
    // changes.
    return QWidget::eventFilter(watched, event);
}

void ComposerBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel border stroke on whole pixels inside the widget
    // instead of half outside it.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(outline, cornerRadius, cornerRadius);
    p.fillPath(path, AppPalette::card().resolve(this));
    if (FocusRing::isShown(m_edit, FocusRing::Kind::textField)) {
        // The ring takes the unadjusted rect, so its radius grows by the same half pixel to follow
        // the card's curve; the plain border is then skipped.
        FocusRing::paint(p, QRectF(rect()), cornerRadius + 0.5, this);
        return;
    }
    p.setPen(QPen(AppPalette::border().resolve(this), 1));
    p.drawPath(path);
}
