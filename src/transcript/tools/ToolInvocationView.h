#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

#include <functional>

class DisclosureChevron;
class QLabel;
class SymbolImage;
class ToolApprovalActions;
class ToolDetailSections;
class ToolStatusBadge;

// The card of one tool call: a 36-pixel header (tool symbol, name, status badge, Deny/Allow while the
// call awaits approval, the disclosure chevron) over details shown while expanded. It starts
// collapsed; only the chevron opens it, and the call's states never do. The details are built when
// first opened, so a call with a huge result costs nothing until asked for. Allow and Deny only call
// back with the call's id.
//
// For the transcript: long-lived, updated in place with setInvocation(). Its layout gives its height
// for a width once a part that wraps is shown (the risk reason); until then its size hint is exact.
class ToolInvocationView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolInvocationView)

public:
    static constexpr int maximumCardWidth = 720;

    explicit ToolInvocationView(const ToolInvocation& invocation, QWidget* parent = nullptr);

    const ToolInvocation& invocation() const { return m_invocation; }
    void setInvocation(const ToolInvocation& invocation);

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

    // Parts, for tests and the accessibility tree.
    QWidget* header() const { return m_header; }
    ToolStatusBadge* statusBadge() const { return m_badge; }
    ToolApprovalActions* approvalActions() const { return m_approval; }
    DisclosureChevron* disclosureChevron() const { return m_chevron; }
    // Null until first expanded.
    ToolDetailSections* details() const { return m_details; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    // The details' height changed while open (parameters laid out on a worker came in).
    void detailsResized();
    // Allow or Deny pressed, with the call's id.
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyHeader();

    ToolInvocation m_invocation;
    bool m_expanded = false;
    QWidget* m_header;
    SymbolImage* m_symbol;
    QLabel* m_title;
    ToolStatusBadge* m_badge;
    ToolApprovalActions* m_approval;
    DisclosureChevron* m_chevron;
    ToolDetailSections* m_details = nullptr;
};
