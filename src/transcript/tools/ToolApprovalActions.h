#pragma once

#include <QWidget>

#include <functional>

class ApprovalButton;

// Deny then Allow, side by side. The buttons only call back; what the engine answers arrives later
// as a new state of the call. A second press before that calls back again.
class ToolApprovalActions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolApprovalActions)

public:
    ToolApprovalActions(std::function<void()> onApprove, std::function<void()> onDeny,
                        QWidget* parent = nullptr);

    ApprovalButton* denyButton() const { return m_deny; }
    ApprovalButton* allowButton() const { return m_allow; }

private:
    ApprovalButton* m_deny;
    ApprovalButton* m_allow;
};
