#pragma once

#include "engine/ChatHistoryEntry.h"
#include "engine/ChatMessage.h"
#include "stores/Workspace.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <optional>

// Reads the transcripts that the engine writes, one "<session id>.jsonl" file per chat in the
// workspace's chats folder: lists a workspace's saved chats with title, preview and date, and turns one
// transcript back into chat messages. The application never writes these files.
//
// Nothing here fails: a missing folder, an unreadable file and every kind of bad line (not UTF-8, not
// JSON, nested too deeply, longer than 16 MiB, wrong types, cut off) are skipped. Files are read line by
// line and each line on its own, so one bad line never costs the rest of the chat and memory stays
// bounded whatever the file holds. Holds no state; safe off the UI thread.
namespace TranscriptReader {

// The workspace's chats folder: <projects>/<project folder name>/chats.
QString chatsDirectory(const Workspace& workspace);

// Whether a session id may name a transcript file: not empty, not "." or "..", and free of "/", "\"
// and NUL. Ids reach file paths, so anything else is refused before the file system is touched.
bool isSafeSessionID(const QString& sessionID);

// The transcript file of a session ("<chats>/<id>.jsonl"), or nullopt when the id is refused or the
// path would not lie directly in the chats folder.
std::optional<QString> transcriptPath(const Workspace& workspace, const QString& sessionID);

// The saved chats of a workspace, newest first (a stable sort: equal dates keep the folder's order;
// a date that cannot be read sorts last).
QList<ChatHistoryEntry> listChatHistory(const Workspace& workspace);

struct Summary
{
    std::optional<QString> title;   // the first user text, at most 48 characters
    std::optional<QString> preview; // the last assistant text, at most 90 characters

    friend bool operator==(const Summary&, const Summary&) = default;
};

// Reads only as far into the file as the title and preview need, from each end.
Summary readChatHistorySummary(const QUrl& fileUrl);
Summary summaryFromData(QByteArrayView data);

// The messages a transcript describes, in file order, each with a new id and the time of reading.
QList<ChatMessage> readTranscriptMessages(const QUrl& fileUrl);
// The same, ending early (with the messages read so far) once `stop` is set.
QList<ChatMessage> readTranscriptMessages(const QUrl& fileUrl, const std::atomic_bool& stop);
QList<ChatMessage> messagesFromData(QByteArrayView data);

// The building blocks, one record (a parsed line) at a time.

// Tool-call id (canonical form) to the position of its tool message.
using ToolCallIndex = QHash<QString, qsizetype>;

// The trimmed user text of a "user" record, or nullopt when it has none.
std::optional<QString> transcriptUserText(const nlohmann::ordered_json& record);
// The trimmed preview text of an "assistant" record (its text parts joined), or nullopt.
std::optional<QString> transcriptAssistantText(const nlohmann::ordered_json& record);
// Appends the messages of an "assistant" record: text runs and tool calls in order.
void appendTranscriptAssistantRecord(const nlohmann::ordered_json& record, QList<ChatMessage>& messages,
                                     ToolCallIndex& toolCalls);

struct OutputText
{
    QString text;
    bool isError = false;

    friend bool operator==(const OutputText&, const OutputText&) = default;
};
// The text and error flag of a tool output value; nullptr stands for an absent output.
OutputText transcriptOutputText(const nlohmann::ordered_json* output);
// Applies the tool results of a "tool-result" record to the tool messages they name.
void applyTranscriptToolResults(const nlohmann::ordered_json& record, QList<ChatMessage>& messages,
                                const ToolCallIndex& toolCalls);

// One line as a JSON value, keeping the order of object keys; nullopt when the line is not valid
// UTF-8, not JSON, or nested more than 512 levels deep.
std::optional<nlohmann::ordered_json> parseLine(QByteArrayView line);
// The text of a JSON value: a string as it stands; an object or array pretty-printed with its keys in
// their original order, or, when that would pass 64 KiB, in compact form (cut at 64 KiB with a note
// when even that is longer); anything else in its plain JSON form ("1.5", "true", "null").
QString jsonText(const nlohmann::ordered_json& value);

} // namespace TranscriptReader
