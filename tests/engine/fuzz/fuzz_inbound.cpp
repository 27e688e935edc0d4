// Fuzz harness for the engine's inbound messages: each input line is decoded strictly and, when it
// decodes, applied to one chat session the way the engine link applies it. Lines "!begin <turn id>"
// and "!cancel" stand for the user starting and stopping a turn, so inputs drive the turn states.
// After every step the session must still hold together (checked below; a broken rule aborts).

#include "engine/ChatSession.h"
#include "engine/SidecarInbound.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkSession(const ChatSession& session)
{
    if (session.turnStatus() == ChatTurnStatus::ready)
        check(!session.currentTurnID().has_value());
    if (session.turnStatus() == ChatTurnStatus::cancelling)
        check(!session.currentAssistantID().has_value());
    if (const auto& assistantID = session.currentAssistantID()) {
        const int index = session.indexOfMessage(*assistantID);
        check(index >= 0 && session.messages().at(index).role == ChatMessage::Role::assistant);
    }
    for (const ChatMessage& message : session.messages()) {
        check(message.toolInvocation.has_value() == (message.role == ChatMessage::Role::toolCall));
        if (message.toolInvocation) {
            // A tool message shows either its input (after a call) or its whole output.
            check(message.content == message.toolInvocation->input ||
                  message.content == message.toolInvocation->output);
        }
    }
    for (auto it = session.toolMessageIDsByCallID().cbegin(); it != session.toolMessageIDsByCallID().cend();
         ++it)
        check(session.indexOfMessage(it.value()) >= 0);
}

struct Apply
{
    ChatSession& session;

    void operator()(const SidecarInbound::AssistantStart& m) const { session.beginStreaming(m.turnID); }
    void operator()(const SidecarInbound::AssistantDelta& m) const
    {
        session.appendAssistantDelta(m.text, m.turnID);
    }
    void operator()(const SidecarInbound::AssistantDone& m) const { session.finishTurn(m.turnID); }
    void operator()(const SidecarInbound::AssistantCancelled& m) const { session.finishTurn(m.turnID); }
    void operator()(const SidecarInbound::ToolCall& m) const
    {
        session.applyToolCall(m.toolCallID, m.tool, m.input, m.state, m.riskReason, m.turnID);
    }
    void operator()(const SidecarInbound::ToolProgress& m) const
    {
        session.applyToolProgress(m.toolCallID, m.tool, m.text, m.state, m.turnID);
    }
    void operator()(const SidecarInbound::ToolResult& m) const
    {
        session.applyToolResult(m.toolCallID, m.tool, m.output, m.state, m.errorText, m.turnID);
    }
    void operator()(const SidecarInbound::Error& m) const
    {
        if (m.sessionID)
            session.appendError(m.message, m.turnID);
    }
    template <typename Other> void operator()(const Other&) const {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ChatSession session(Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/fuzz"))),
                        QStringLiteral("S"), ChatModel::defaultModel());
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        const QByteArrayView line = input.sliced(start, end - start);
        start = end + 1;

        if (line.startsWith("!begin ")) {
            session.beginTurn(QStringLiteral("question"), QString::fromUtf8(line.sliced(7)));
        } else if (line == "!cancel") {
            session.beginCancel();
        } else {
            SidecarDecodeError error;
            const std::optional<SidecarInbound> message = SidecarInbound::decode(line, &error);
            if (message) {
                check(!message->type().isEmpty());
                std::visit(Apply{session}, message->payload());
            } else {
                check(!error.description().isEmpty());
            }
        }
        checkSession(session);
    }
    return 0;
}
