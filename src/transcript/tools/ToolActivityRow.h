#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

class ElidedTextLabel;
class QLabel;
class SymbolImage;
class ToolDetailSections;
class ToolMiniStatus;

// One call inside an open tool activity group: the summary line (symbol, name, mini status, what the
// call does, cut in the middle when long), then the risk reason, Deny/Allow while it awaits
// approval, "Parameters" and the outcome. Updated in place; it has no state of its own. The summary of
// a long input is made on a worker.
class ToolActivityRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolActivityRow)

public:
    explicit ToolActivityRow(const ToolInvocation& invocation, QWidget* parent = nullptr);

    const ToolInvocation& invocation() const { return m_invocation; }
    void setInvocation(const ToolInvocation& invocation);

    ToolMiniStatus* miniStatus() const { return m_status; }
    ElidedTextLabel* summary() const { return m_summary; }
    ToolDetailSections* details() const { return m_details; }

Q_SIGNALS:
    // Allow or Deny pressed, with the call's id.
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSummary();

    ToolInvocation m_invocation;
    SymbolImage* m_symbol;
    QLabel* m_name;
    ToolMiniStatus* m_status;
    ElidedTextLabel* m_summary;
    ToolDetailSections* m_details;
    int m_summaryGeneration = 0;
};
