#pragma once

#include "engine/ChatMessage.h"
#include "engine/ChatModel.h"
#include "engine/ChatTurnStatus.h"
#include "stores/Workspace.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <initializer_list>

#include <optional>

// The observable state of one chat tab: its messages, the selected model and the state of the current
// turn. The engine link applies the engine's events through the turn operations; each event carries
// the turn id it belongs to (or none), and an event for another turn changes nothing, so late events
// of an ended or superseded turn cannot touch a newer one.
//
// Observers follow the message list at the grain of one message: appending emits messageAppended,
// a streamed delta or tool event emits messageChanged for the one message it touched, and only
// setMessages announces a whole new list. A delta costs the same however long the reply has grown.
// Operations never fail and never change the strings they are given.
class ChatSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatSession)
    Q_PROPERTY(ChatTurnStatus turnStatus READ turnStatus NOTIFY turnStatusChanged)
    Q_PROPERTY(ChatModel selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    // A new, empty session. The session manager passes ChatModel::storedDefault as the model.
    ChatSession(const Workspace& workspace, const QString& sessionID, const ChatModel& selectedModel,
                QObject* parent = nullptr);

    const Workspace& workspace() const { return m_workspace; }
    const QString& sessionID() const { return m_sessionID; }

    const QList<ChatMessage>& messages() const { return m_messages; }
    // Replaces the whole list (a saved chat being opened). Stored always; announced with
    // messagesReset only when it differs from the current list.
    void setMessages(const QList<ChatMessage>& messages);
    // The position of the message with that id, or -1.
    int indexOfMessage(const QUuid& id) const;

    ChatTurnStatus turnStatus() const { return m_turnStatus; }
    const ChatModel& selectedModel() const { return m_selectedModel; }
    void setSelectedModel(const ChatModel& model);
    const std::optional<QUuid>& currentAssistantID() const { return m_currentAssistantID; }
    const std::optional<QString>& currentTurnID() const { return m_currentTurnID; }
    // For each tool-call id, the id of the message that shows the call. Entries are added or
    // overwritten, never removed.
    const QHash<QString, QUuid>& toolMessageIDsByCallID() const { return m_toolMessageIDsByCallID; }
    // The position of the tool message of a call, or -1 when the call has none (or it is gone).
    int toolMessageIndex(const QString& toolCallID) const;

    // The tab title: the first user message, trimmed, cut to 23 characters plus "…" when it has 25 or
    // more; "Untitled" when there is none or it is blank.
    QString title() const;

    // Turn operations (the engine link calls them on the UI thread).
    QString beginTurn(const QString& text, const QString& turnID);
    void beginStreaming(const std::optional<QString>& turnID = std::nullopt);
    void appendAssistantDelta(const QString& text, const std::optional<QString>& turnID = std::nullopt);
    void finishTurn(const std::optional<QString>& turnID = std::nullopt);
    // Moves a submitted or streaming turn to cancelling and returns its id; otherwise nullopt.
    std::optional<QString> beginCancel();
    void applyToolCall(const QString& toolCallID, const QString& toolName, const QString& input,
                       const std::optional<QString>& stateWord = std::nullopt,
                       const std::optional<QString>& riskReason = std::nullopt,
                       const std::optional<QString>& turnID = std::nullopt);
    void applyToolProgress(const QString& toolCallID, const QString& toolName, const QString& text,
                           const std::optional<QString>& stateWord = std::nullopt,
                           const std::optional<QString>& turnID = std::nullopt);
    void applyToolResult(const QString& toolCallID, const QString& toolName, const QString& output,
                         const std::optional<QString>& stateWord = std::nullopt,
                         const std::optional<QString>& errorText = std::nullopt,
                         const std::optional<QString>& turnID = std::nullopt);
    // An error that ends the turn: an error message, then the turn ends as finishTurn does.
    void appendError(const QString& message, const std::optional<QString>& turnID = std::nullopt);
    // The engine that ran the running turn is gone: its open tool calls end as cancelled, the partial
    // reply stays, an error row says the turn was interrupted, and the turn ends. Nothing without a
    // running turn.
    void interruptTurn();

    // The error row of a turn whose engine stopped under it.
    static QString interruptedMessage();

Q_SIGNALS:
    void messagesReset();
    void messageAppended(int index);
    void messageChanged(int index);
    void turnStatusChanged();
    void selectedModelChanged();
    void currentAssistantIDChanged();
    void currentTurnIDChanged();
    void toolMessageIDsByCallIDChanged();
    void titleChanged();

private:
    enum class ToolEvent
    {
        call,
        progress,
        result
    };

    bool turnMatches(const std::optional<QString>& turnID) const;
    bool turnAccepts(const std::optional<QString>& turnID) const;
    void setTurnStatus(ChatTurnStatus status);
    void setCurrentAssistantID(const std::optional<QUuid>& id);
    void setCurrentTurnID(const std::optional<QString>& id);
    void endTurn();
    // Ends the current turn's tool calls that are still in one of `states` as cancelled: nobody will
    // answer or finish them any more.
    void cancelTurnToolCalls(std::initializer_list<ToolInvocation::State> states);
    int append(ChatMessage message);
    void applyToolEvent(ToolEvent event, const QString& toolCallID, const QString& toolName,
                        const QString& text, const std::optional<QString>& stateWord,
                        const std::optional<QString>& detail, const std::optional<QString>& turnID);
    void noteTurnToolMessage(const QUuid& id);
    void rebuildIndex();

    const Workspace m_workspace;
    const QString m_sessionID;
    QList<ChatMessage> m_messages;
    ChatTurnStatus m_turnStatus = ChatTurnStatus::ready;
    ChatModel m_selectedModel;
    std::optional<QUuid> m_currentAssistantID;
    std::optional<QString> m_currentTurnID;
    QHash<QString, QUuid> m_toolMessageIDsByCallID; // keyed by CanonicalText::key of the call id
    // The tool messages the current turn's events touched: a set, since every tool event of a turn
    // of thousands of calls asks it.
    QSet<QUuid> m_turnToolMessages;

    // Lookups that keep a delta's cost flat: message positions by id (first occurrence), and the tool
    // messages whose content is known to equal their invocation's output, so progress can append to
    // both in place instead of copying the whole output into the content.
    QHash<QUuid, int> m_indexByID;
    QSet<QUuid> m_contentMirrorsOutput;
};
