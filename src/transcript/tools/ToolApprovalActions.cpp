/*
 * Lays out a Deny and an Allow button and re-emits their clicks as denyClicked and approveClicked.
 */
#include "transcript/tools/ToolApprovalActions.h"

#include "transcript/tools/ApprovalButton.h"

#include <QHBoxLayout>

ToolApprovalActions::ToolApprovalActions(QWidget* parent)
    : QWidget(parent), m_deny(new ApprovalButton(ApprovalButton::Kind::deny, this)),
      m_allow(new ApprovalButton(ApprovalButton::Kind::allow, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_deny);
    layout->addWidget(m_allow);
    connect(m_deny, &QAbstractButton::clicked, this, &ToolApprovalActions::denyClicked);
    connect(m_allow, &QAbstractButton::clicked, this, &ToolApprovalActions::approveClicked);
    // Fixed, so the pair keeps its own size wherever it is placed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
