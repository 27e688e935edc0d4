#pragma once

#include "chat/ChatTranscriptSlot.h"

#include <QList>
#include <QPointer>

class ChatSession;
class QAbstractButton;
class PlainTranscriptRow;
class QScrollArea;
class QVBoxLayout;

// The simplest transcript: one plain-text row per message of the current session, a tool call with
// Allow and Deny while it waits for approval, and the view following the bottom while the user has
// not scrolled away. Rows are added and edited one message at a time as the session signals; only a
// new whole list (another tab, an opened saved chat) rebuilds them.
class PlainTranscriptView final : public ChatTranscriptSlot
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainTranscriptView)

public:
    explicit PlainTranscriptView(ToolDecisions decisions, QWidget* parent = nullptr);

    void setSession(ChatSession* session) override;
    void resumeAutoScroll() override;

    int rowCount() const { return int(m_rows.size()); }
    // The text shown for the message at `index`.
    QString rowText(int index) const;
    // The Allow or Deny button of the row at `index`, visible only while its tool call awaits approval.
    QAbstractButton* allowButton(int index) const;
    QAbstractButton* denyButton(int index) const;

private:
    void rebuild();
    void insertRow(int index);
    void updateRow(int index);
    void followBottomIfPinned();

    ToolDecisions m_decisions;
    QPointer<ChatSession> m_session;
    QList<PlainTranscriptRow*> m_rows;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    bool m_followsBottom = true;
};
