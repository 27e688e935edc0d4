#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

class ShimmerText;

// The small state chip of a group row: a shimmering label while the call is pending or running, else
// a dot and the label, in the state's tint on a capsule of the tint at 0.12.
class ToolMiniStatus final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolMiniStatus)

public:
    explicit ToolMiniStatus(ToolInvocation::State state, QWidget* parent = nullptr);

    ToolInvocation::State state() const { return m_state; }
    void setState(ToolInvocation::State state);
    // Non-null while pending or running.
    ShimmerText* shimmer() const { return m_shimmer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool shimmers() const;

    ToolInvocation::State m_state;
    ShimmerText* m_shimmer = nullptr;
};
