#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;
class ToolApprovalActions;
class ToolDataSection;
class TranscriptText;

// The details of one tool call, top to bottom: the risk reason (when the engine gave one, even empty),
// the Deny/Allow pair while the call awaits approval (group rows only; the card has them in its
// header), "Parameters", then "Error" or "Result". Updated in place as the call changes; streamed
// output is appended to the result box. A long input is read and laid out on a worker (a megabyte of
// nested JSON takes far longer than a turn of the window may): the box keeps what it showed, empty at
// first, until the newest input's text is ready.
class ToolDetailSections final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolDetailSections)

public:
    struct Options
    {
        int spacing = 12;
        int riskInset = 0;
        bool showsApproval = false;
    };

    ToolDetailSections(const ToolInvocation& invocation, Options options, QWidget* parent = nullptr);

    void setInvocation(const ToolInvocation& invocation);

    TranscriptText* riskReason() const { return m_risk; }
    ToolApprovalActions* approvalActions() const { return m_approval; }
    ToolDataSection* parametersSection() const { return m_parameters; }
    // Null when the call has no outcome yet.
    ToolDataSection* outcomeSection() const { return m_outcome; }
    // Whether the parameters text of the newest input is still being made.
    bool isLayingOutParameters() const { return m_parametersPending; }

    // Inputs up to this long are laid out at once.
    static constexpr qsizetype parametersAtOnceLength = 64 * 1024;

Q_SIGNALS:
    // The parameters laid out on a worker are shown: the height changed.
    void parametersShown();

Q_SIGNALS:
    // Allow or Deny pressed, with the id of the call shown then.
    void approveToolCall(const QString& toolCallID);
    void denyToolCall(const QString& toolCallID);

private:
    void showParameters();

    ToolInvocation m_invocation;
    Options m_options;
    QVBoxLayout* m_layout;
    TranscriptText* m_risk;
    ToolApprovalActions* m_approval = nullptr;
    ToolDataSection* m_parameters;
    ToolDataSection* m_outcome = nullptr;
    int m_parametersGeneration = 0;
    bool m_parametersPending = false;
};
