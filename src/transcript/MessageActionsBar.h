#pragma once

#include <QWidget>

class QHBoxLayout;

// The row of action buttons under a finished reply, leading-aligned, 2 pixels below the reply.
class MessageActionsBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageActionsBar)

public:
    explicit MessageActionsBar(QWidget* parent = nullptr);

    void addAction(QWidget* button);

private:
    QHBoxLayout* m_layout;
};
