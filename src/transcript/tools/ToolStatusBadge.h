#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

// The state of a tool call on a capsule: the state's symbol and label in its tint, on its badge fill.
class ToolStatusBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolStatusBadge)

public:
    explicit ToolStatusBadge(ToolInvocation::State state, QWidget* parent = nullptr);

    ToolInvocation::State state() const { return m_state; }
    void setState(ToolInvocation::State state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolInvocation::State m_state;
};
