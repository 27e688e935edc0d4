#pragma once

#include "engine/ChatModel.h"

#include "components/HoverButton.h"

// The small button at the left of the composer's bottom bar: the current model's symbol and short
// title with an upward chevron. Primary text on the accent fill while hovered or while the picker is
// open, secondary text otherwise. It shows state only; the chat toggles the picker on a click.
// Never takes the focus.
class ModelPickerButton final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelPickerButton)

public:
    static constexpr qreal cornerRadius = 5;

    explicit ModelPickerButton(QWidget* parent = nullptr);

    void setModel(const ChatModel& model);
    const ChatModel& model() const { return m_model; }
    void setOpen(bool open);
    bool isOpen() const { return m_isOpen; }
    // Whether the label is drawn highlighted (primary colour on the accent fill).
    bool isHighlighted() const { return isHovered() || m_isOpen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont labelFont() const;

    ChatModel m_model;
    bool m_isOpen = false;
};
