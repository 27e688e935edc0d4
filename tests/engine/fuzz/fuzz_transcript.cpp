// Fuzz harness for the transcript reader: any bytes must give a message list and a summary without
// crashing, and what comes out must hold together (checked below; a broken rule aborts).

#include "engine/TranscriptReader.h"
#include "platform/TextUtils.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

namespace {

// Aborting turns a broken rule into a crash that the fuzzer reports along with its input, so no
// rule can fail quietly.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QList<ChatMessage> messages = TranscriptReader::messagesFromData(input);
    for (const ChatMessage& message : messages) {
        // Every message needs an id, and has a tool invocation exactly when its role is a tool
        // call, so the tool-call case below can use it without a check.
        check(!message.id.isNull());
        check(message.toolInvocation.has_value() == (message.role == ChatMessage::Role::toolCall));
        switch (message.role) {
        case ChatMessage::Role::user:
            // User text must come out non-empty and already trimmed; assistant text below may keep
            // its whitespace but cannot be blank.
            check(!message.content.isEmpty() && TextUtils::trimmed(message.content) == message.content);
            break;
        case ChatMessage::Role::assistant:
            check(!TextUtils::trimmed(message.content).isEmpty());
            break;
        case ChatMessage::Role::toolCall:
            check(message.content == message.toolInvocation->input ||
                  message.content == message.toolInvocation->output);
            // A tool call read back from a transcript never carries a risk reason.
            check(!message.toolInvocation->riskReason.has_value());
            break;
        default:
            break;
        }
    }

    const TranscriptReader::Summary summary = TranscriptReader::summaryFromData(input);
    // Summary lengths are counted in graphemes: at most 48 for a title and 90 for a preview.
    if (summary.title)
        check(!summary.title->isEmpty() && TextUtils::graphemeCount(*summary.title) <= 48);
    if (summary.preview)
        check(!summary.preview->isEmpty() && TextUtils::graphemeCount(*summary.preview) <= 90);
    return 0;
}
