/*
 * Builds the user's message bubble: a TranscriptText child sits in a vertical layout with 12 by 9
 * pixels of padding, the widget is capped at maximumBubbleWidth, and paintEvent fills the whole
 * widget rect with the accent colour as a rounded rectangle.
 */
#include "transcript/UserMessageBubble.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptText.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

UserMessageBubble::UserMessageBubble(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(new TranscriptText(text, UiFont::system(13, QFont::Medium), this))
{
    TextStyle::setForegroundLevel(m_text, AppPalette::ForegroundLevel::primary);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->addWidget(m_text);
    setMaximumWidth(maximumBubbleWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout size the bubble's height from the width it grants.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void UserMessageBubble::setText(const QString& text)
{
    m_text->setText(text);
    // The text's size hint changes with the text, so updateGeometry makes the parent layout ask
    // again.
    updateGeometry();
}

void UserMessageBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(shape, AppPalette::accent().resolve(this));
}
