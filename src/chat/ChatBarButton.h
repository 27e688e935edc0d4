#pragma once

#include "components/HoverButton.h"

#include <QFont>

// A 28 × 28 symbol button of the chat's tab bar: a rounded accent fill while the pointer is over it
// or while it is marked open, the symbol in the primary foreground then, else in the secondary one.
// Never takes the keyboard focus from the composer.
class ChatBarButton : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatBarButton)

public:
    static constexpr int side = 28;
    static constexpr qreal cornerRadius = 5;
    static constexpr qreal fillOpacity = 0.5;

    ChatBarButton(const QString& symbolName, qreal symbolPixelSize, QFont::Weight weight,
                  const QString& helpText, QWidget* parent = nullptr);

    // Open buttons draw highlighted whether or not the pointer is over them.
    void setOpen(bool open);
    bool isOpen() const { return m_isOpen; }
    bool isHighlighted() const { return isHovered() || m_isOpen; }

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbolName;
    qreal m_symbolPixelSize;
    QFont::Weight m_weight;
    bool m_isOpen = false;
};
