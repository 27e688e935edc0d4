#pragma once

#include "engine/ChatMessage.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// One message of the plain transcript: who speaks, then the text as written (never as markup). A tool
// call shows its name and state, and Allow / Deny while it waits for approval.
class PlainTranscriptRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainTranscriptRow)

public:
    using Decision = std::function<void(const QString& toolCallID)>;

    PlainTranscriptRow(Decision approve, Decision deny, QWidget* parent = nullptr);

    void setMessage(const ChatMessage& message);
    QString text() const;
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* denyButton() const { return m_deny; }

    static QString speaker(const ChatMessage& message);

private:
    Decision m_onApprove;
    Decision m_onDeny;
    QString m_toolCallID;
    QLabel* m_speaker;
    QLabel* m_body;
    QPushButton* m_allow;
    QPushButton* m_deny;
};
