#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The composer's draft of each workspace chat, kept by the window rather than by the chat widget: the
// chat widget goes whenever the window shows another screen in its place (the sign-in screen while a
// sign-in started from the composer runs, the settings), and the message being written must be there
// when the chat comes back. Holds text only; the chat view reads it when it makes its chat widget and
// writes every change.
class ChatDrafts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatDrafts)

public:
    explicit ChatDrafts(QObject* parent = nullptr) : QObject(parent) {}

    QString draft(const QString& workspaceID) const { return m_drafts.value(workspaceID); }
    void setDraft(const QString& workspaceID, const QString& draft)
    {
        if (draft.isEmpty())
            m_drafts.remove(workspaceID);
        else
            m_drafts.insert(workspaceID, draft);
    }
    void clear() { m_drafts.clear(); }

private:
    QHash<QString, QString> m_drafts;
};
