#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QRectF>

class QPainter;

// What the transcript's text views and boxes share: read-only selectable text on the row's own
// background, and the rounded, outlined boxes the rows are drawn in.
namespace TranscriptSurface {

// A text view (QTextEdit or QPlainTextEdit) that shows text and lets it be selected and copied: no
// frame, no scroll bars, no background of its own, and focus only when clicked into.
template <typename Edit> void makeReadOnlyText(Edit* edit)
{
    edit->setFrameShape(QFrame::NoFrame);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->viewport()->setAutoFillBackground(false);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(p);
}

// A rounded rectangle inside `rect`, filled and outlined with a one-pixel stroke (none when the stroke
// colour is invalid).
void paintBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
              const QColor& stroke = QColor());

} // namespace TranscriptSurface
