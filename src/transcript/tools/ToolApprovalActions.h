#pragma once

#include <QWidget>

class ApprovalButton;

// Deny then Allow, side by side. The buttons only say they were pressed; what the engine answers
// arrives later as a new state of the call. A second press before that says so again.
class ToolApprovalActions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolApprovalActions)

public:
    explicit ToolApprovalActions(QWidget* parent = nullptr);

    ApprovalButton* denyButton() const { return m_deny; }
    ApprovalButton* allowButton() const { return m_allow; }

Q_SIGNALS:
    void approveClicked();
    void denyClicked();

private:
    ApprovalButton* m_deny;
    ApprovalButton* m_allow;
};
