/*
 * Reads chat transcripts, JSON Lines files under a workspace's chats folder, into history entries
 * and chat messages. forEachLine and forEachLineBackward split a device into bounded lines,
 * parseLine turns each line into an order-keeping JSON tree through OrderedTreeBuilder after a
 * strict UTF-8 check, and records are then dispatched on their "type" member. Summaries read a
 * file from both ends, while message loading walks it forward, turning assistant records into text
 * and tool-call messages indexed by call id so that later tool-result records can fill them in.
 * Files and in-memory bytes go through the same device-based readers, and jsonText renders any
 * JSON value within a fixed byte bound.
 */
#include "engine/TranscriptReader.h"

#include "engine/CanonicalText.h"
#include "engine/StrictUtf8.h"
#include "platform/RegularFile.h"
#include "platform/StandardPath.h"
#include "platform/TextUtils.h"
#include "stores/AgentDataPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace TranscriptReader {

namespace {

using Json = nlohmann::ordered_json;

// A line nesting deeper than this is refused by OrderedTreeBuilder::open rather than parsed.
constexpr std::size_t maxNestingDepth = 512;
constexpr int titleLimit = 48;
constexpr int previewLimit = 90;
// A single transcript line longer than this is skipped by both line readers; readChunkBytes below
// is the step both of them read in.
constexpr qsizetype maxLineBytes = 16 * 1024 * 1024;
constexpr qsizetype readChunkBytes = 64 * 1024;
// Bound on the text jsonText builds for one value; the cut notice it appends names the same 64 KB.
constexpr std::size_t maxJsonTextBytes = 64 * 1024;

// Builds an order-keeping JSON tree from parser events. The library's own builder looks every key up
// before adding it, which makes an object of n keys cost n² in an order-keeping map; here keys are
// appended as they come (a repeated key stays twice; lookups take the last one). Nesting is bounded
// so that later recursive walks (pretty printing) cannot exhaust the stack.
class OrderedTreeBuilder
{
public:
    explicit OrderedTreeBuilder(Json& root) : m_root(root) {}

    // Each leaf event stores its value where the parser stands: as the root, at the end of the
    // innermost open array, or in the member the last key made.
    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(Json::number_float_t value, const std::string&) { return place(value) != nullptr; }
    bool string(std::string& value) { return place(std::move(value)) != nullptr; }
    bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))) != nullptr; }

    // The size hint the parser passes is ignored; the new container is placed like a leaf and then
    // receives the events that follow until its end event.
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // object_t is the library's ordered map, whose container is a vector of key-value pairs;
    // appending to that vector skips the map's key search, and the new member is remembered so the
    // next value event fills it.
    bool key(std::string& key)
    {
        auto& members = static_cast<Json::object_t::Container&>(m_stack.back()->get_ref<Json::object_t&>());
        members.emplace_back(std::move(key), nullptr);
        m_pendingMember = &members.back().second;
        return true;
    }

    // Returning false makes sax_parse stop and report failure, which parseLine turns into no
    // record for the line.
    template <typename Exception> bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        return false;
    }

private:
    // With 512 containers already open the 513th is refused; returning false ends the parse, so
    // the whole line yields no record.
    bool open(Json container)
    {
        if (m_stack.size() >= maxNestingDepth)
            return false;
        Json* placed = place(std::move(container));
        m_stack.push_back(placed);
        return true;
    }

    // The parser sends an end event only for a container it started, so the stack holds an entry
    // to pop here.
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    // Pointers on m_stack point into their parents' vectors; a parent only grows after the child
    // on top of it has been popped, so a reallocation never moves a container still on the stack.
    template <typename Value> Json* place(Value&& value)
    {
        if (m_stack.empty()) {
            m_root = Json(std::forward<Value>(value));
            return &m_root;
        }
        Json* top = m_stack.back();
        if (top->is_array()) {
            auto& items = top->get_ref<Json::array_t&>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *m_pendingMember = Json(std::forward<Value>(value));
        return m_pendingMember;
    }

    Json& m_root;
    std::vector<Json*> m_stack;
    Json* m_pendingMember = nullptr;
};

// The value of a key of an object (the last one when the key is repeated), or nullptr.
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto& members = object.get_ref<const Json::object_t&>();
    // A linear scan: objects here are kept as vectors of pairs, not indexed by key.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == key)
            return &it->second;
    }
    return nullptr;
}

std::optional<QString> stringMember(const Json& object, std::string_view key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

bool hasType(const Json& part, std::string_view type)
{
    const Json* value = member(part, "type");
    return value && value->is_string() && value->get_ref<const std::string&>() == type;
}

// An array of parts: an array whose every element is an object.
bool isPartsArray(const Json* value)
{
    if (!value || !value->is_array())
        return false;
    // An empty array counts as parts, since all_of holds for no elements; callers then simply find
    // nothing in it.
    return std::all_of(value->begin(), value->end(), [](const Json& element) { return element.is_object(); });
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString shortened(const QString& text, int limit)
{
    const QString whole = TextUtils::graphemePrefix(text, limit);
    // When the prefix for `limit` is the whole text, the text is returned as is; otherwise the
    // prefix for one less plus U+2026 keeps the result within `limit`, e.g. with titleLimit 48 a
    // longer title keeps the prefix for 47 and ends in the ellipsis.
    if (whole.size() == text.size())
        return text;
    return TextUtils::graphemePrefix(text, limit - 1) + QChar(0x2026);
}

// Hands each line of `device` to `handle` in file order, without its line feed. Empty lines and lines
// longer than maxLineBytes are skipped; a line is never held past that bound, so one enormous line
// costs no more memory than the bound. `handle` returns false to stop reading.
template <typename Handler> void forEachLine(QIODevice& device, Handler&& handle)
{
    // One reused 64 KiB buffer; a line lying wholly inside it is handed on as a view into it,
    // without copying.
    QByteArray chunk(readChunkBytes, Qt::Uninitialized);
    QByteArray partial; // the start of a line that runs past the current chunk
    bool skipping = false;
    for (;;) {
        // A read of zero bytes and a read error both end the loop, so an error reads like the end
        // of the file.
        const qint64 got = device.read(chunk.data(), chunk.size());
        if (got <= 0)
            break;
        const QByteArrayView data(chunk.constData(), qsizetype(got));
        qsizetype start = 0;
        while (start < data.size()) {
            const qsizetype newline = data.indexOf('\n', start);
            const QByteArrayView piece = data.sliced(start, (newline < 0 ? data.size() : newline) - start);
            // Once the line so far would pass 16 MiB, its bytes are dropped and the rest of it is
            // skipped up to its line feed; a 20 MiB line is held to 16 MiB at most, then
            // discarded.
            if (!skipping && partial.size() + piece.size() > maxLineBytes) {
                skipping = true;
                partial = QByteArray();
            }
            // No line feed left in this chunk: the tail goes into partial and the next read
            // continues the line. A 100 KiB line crossing two 64 KiB chunks is handed on once its
            // line feed arrives in the second chunk.
            if (newline < 0) {
                if (!skipping)
                    partial.append(piece);
                break;
            }
            start = newline + 1;
            // This line feed ends the skipped line, so the next line starts clean.
            if (skipping) {
                skipping = false;
                continue;
            }
            // An empty piece with nothing in partial is a blank line (two line feeds in a row) and
            // is skipped.
            if (partial.isEmpty()) {
                if (!piece.isEmpty() && !handle(piece))
                    return;
                continue;
            }
            partial.append(piece);
            // exchange leaves partial empty for the next line before `handle` sees the joined
            // copy.
            const QByteArray line = std::exchange(partial, QByteArray());
            if (!handle(QByteArrayView(line)))
                return;
        }
    }
    // A last line without a line feed still counts; what `handle` answers no longer matters here.
    if (!skipping && !partial.isEmpty())
        handle(QByteArrayView(partial));
}

// The same from the last line to the first, for a device that can seek. Only the newline positions
// are scanned; a line is read once its length is known to be within the bound.
template <typename Handler> void forEachLineBackward(QIODevice& device, Handler&& handle)
{
    // lineEnd is the offset just past the line being collected, starting at the end of the file;
    // each line feed found closes the line after it.
    qint64 position = device.size();
    qint64 lineEnd = position;
    QByteArray chunk;
    qint64 chunkStart = position;
    // Empty and over-long lines are skipped without reading. A line that ends inside the chunk
    // just read is sliced from it; one that runs past the chunk's end, its tail having come from a
    // later chunk, is read again from the device by offset.
    auto deliver = [&](qint64 start, qint64 end) {
        const qint64 length = end - start;
        if (length <= 0 || length > maxLineBytes)
            return true;
        if (end <= chunkStart + chunk.size())
            return handle(QByteArrayView(chunk).sliced(qsizetype(start - chunkStart), qsizetype(length)));
        if (!device.seek(start))
            return false;
        const QByteArray line = device.read(length);
        return line.size() == length && handle(QByteArrayView(line));
    };
    while (position > 0) {
        // Reads backward 64 KiB at a time; each chunk ends where the previous one began, and the
        // outer loop seeks again after deliver has moved the device.
        chunkStart = std::max<qint64>(0, position - readChunkBytes);
        if (!device.seek(chunkStart))
            return;
        chunk = device.read(position - chunkStart);
        if (chunk.size() != position - chunkStart)
            return;
        // Walks line feeds from last to first; the i > 0 test matters because lastIndexOf with a
        // start of -1 would search again from the chunk's end. For "a\nbb\n" this delivers an
        // empty (skipped) line after offset 4, then "bb" from 2 to 4.
        for (qsizetype i = chunk.lastIndexOf('\n'); i >= 0; i = i > 0 ? chunk.lastIndexOf('\n', i - 1) : -1) {
            if (!deliver(chunkStart + i + 1, lineEnd))
                return;
            lineEnd = chunkStart + i;
        }
        position = chunkStart;
    }
    // The first line of the file has no line feed before it, so it is delivered here; for
    // "a\nbb\n" that is "a", from 0 to 1.
    deliver(0, lineEnd);
}

// Calls `handle(record)` for every line that parses to a JSON object, in file order; `handle` returns
// false to stop.
template <typename Handler> void forEachRecord(QIODevice& device, Handler&& handle)
{
    forEachLine(device, [&](QByteArrayView line) {
        std::optional<Json> record = parseLine(line);
        // Lines that do not parse to a JSON object are passed over, and reading goes on.
        return !record || !record->is_object() || handle(*record);
    });
}

template <typename Handler> void forEachRecordBackward(QIODevice& device, Handler&& handle)
{
    forEachLineBackward(device, [&](QByteArrayView line) {
        std::optional<Json> record = parseLine(line);
        return !record || !record->is_object() || handle(*record);
    });
}

// Runs `read` over the bytes of a transcript, as a device, so that files and bytes take one path.
template <typename Reader> auto readBytes(QByteArrayView data, Reader&& read)
{
    // fromRawData wraps the caller's bytes without copying; the read is synchronous, so they stay
    // alive throughout.
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

template <typename Reader, typename Result = std::invoke_result_t<Reader, QIODevice&>>
Result readFile(const QUrl& fileUrl, Reader&& read)
{
    // Opened as a workspace file is: a pipe named like a transcript (or a link to one) would block the
    // worker for good.
    RegularFile regular = RegularFile::open(fileUrl.toLocalFile());
    QFile file;
    // When the file cannot be handed over as a regular file, `read` never runs and the caller gets
    // a default Result: an empty summary or message list.
    if (!regular.handTo(file))
        return Result();
    return read(file);
}

std::string_view recordType(const Json& record)
{
    const Json* type = member(record, "type");
    if (!type || !type->is_string())
        return {};
    return type->get_ref<const std::string&>();
}

void flushPendingText(QString& pending, QList<ChatMessage>& messages)
{
    // Whitespace-only text between tool calls makes no message; text that does make one is kept
    // untrimmed.
    if (!TextUtils::trimmed(pending).isEmpty())
        messages.append(ChatMessage::make(ChatMessage::Role::assistant, pending));
    pending.clear();
}

// The title is the first user text and the preview the last assistant text, so the file is read from
// its start until a title is found and from its end until a preview is found: a long chat costs no more
// than its first and last turns.
Summary summaryFromDevice(QIODevice& device)
{
    Summary summary;
    // Stops at the first user record with non-empty text; a user record whose text trims to
    // nothing leaves the title unset, and reading goes on.
    forEachRecord(device, [&](const Json& record) {
        if (recordType(record) == "user")
            summary.title = transcriptUserText(record);
        return !summary.title;
    });
    // This pass seeks by offset, so it needs a seekable device; QFile and QBuffer both are.
    forEachRecordBackward(device, [&](const Json& record) {
        if (recordType(record) == "assistant")
            summary.preview = transcriptAssistantText(record);
        return !summary.preview;
    });
    // Title cut at 48 and preview at 90, each ending in an ellipsis only when something was cut.
    if (summary.title)
        summary.title = shortened(*summary.title, titleLimit);
    if (summary.preview)
        summary.preview = shortened(*summary.preview, previewLimit);
    return summary;
}

QList<ChatMessage> messagesFromDevice(QIODevice& device, const std::atomic_bool* stop = nullptr)
{
    QList<ChatMessage> messages;
    ToolCallIndex toolCalls;
    // Records apply in file order, so a tool result finds its call only if the assistant record
    // holding that call came earlier.
    forEachRecord(device, [&](const Json& record) {
        // Checked before each record; once the flag is set, reading stops and the messages
        // gathered so far are returned.
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        // Records of any other type, or with no string type, add nothing.
        const std::string_view type = recordType(record);
        if (type == "user") {
            if (auto text = transcriptUserText(record))
                messages.append(ChatMessage::make(ChatMessage::Role::user, *text));
        } else if (type == "assistant") {
            appendTranscriptAssistantRecord(record, messages, toolCalls);
        } else if (type == "tool-result") {
            applyTranscriptToolResults(record, messages, toolCalls);
        } else if (type == "error") {
            // An error record becomes an error message only when its "message" is a string.
            if (auto text = stringMember(record, "message"))
                messages.append(ChatMessage::make(ChatMessage::Role::error, *text));
        }
        return true;
    });
    return messages;
}

} // namespace

QString chatsDirectory(const Workspace& workspace)
{
    // Transcripts live in a "chats" folder under the agent data directory for the workspace's
    // local path.
    return AgentDataPaths::dataDirectory(workspace.url.toLocalFile()) + QStringLiteral("/chats");
}

bool isSafeSessionID(const QString& sessionID)
{
    // Refuses names that could leave the folder or name it: empty, "." and "..", any slash or
    // backslash, and NUL.
    if (sessionID.isEmpty() || sessionID == QLatin1String(".") || sessionID == QLatin1String(".."))
        return false;
    return !sessionID.contains(QLatin1Char('/')) && !sessionID.contains(QLatin1Char('\\')) &&
           !sessionID.contains(QChar(0));
}

std::optional<QString> transcriptPath(const Workspace& workspace, const QString& sessionID)
{
    if (!isSafeSessionID(sessionID))
        return std::nullopt;
    const QString folder = StandardPath::standardized(chatsDirectory(workspace));
    const QString path =
        StandardPath::standardized(folder + QLatin1Char('/') + sessionID + QStringLiteral(".jsonl"));
    // The standardized path must have the standardized folder as its direct parent and pass
    // isStrictlyInside; an id that fails either test yields nullopt.
    if (QFileInfo(path).path() != folder || !StandardPath::isStrictlyInside(path, folder))
        return std::nullopt;
    return path;
}

QList<ChatHistoryEntry> listChatHistory(const Workspace& workspace)
{
    const QDir folder(chatsDirectory(workspace));
    if (!folder.exists())
        return {};
    QList<ChatHistoryEntry> entries;
    const QFileInfoList infos = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        // ".jsonl" alone is 6 characters, so a name must be longer to leave a non-empty session
        // id; "abc.jsonl" gives "abc".
        if (info.suffix() != QLatin1String("jsonl") || name.size() <= 6)
            continue;
        ChatHistoryEntry entry;
        entry.sessionID = name.chopped(6);
        entry.url = QUrl::fromLocalFile(info.absoluteFilePath());
        const QDateTime modified = info.lastModified();
        // A modification time that is not valid sorts as the distant past, which puts such entries
        // last.
        entry.modifiedAt = modified.isValid() ? modified.toUTC() : ChatHistoryEntry::distantPast();
        // Each entry reads its own file for title and preview; a chat with no user text is titled
        // "Untitled".
        const Summary summary = readChatHistorySummary(entry.url);
        entry.title = summary.title.value_or(QStringLiteral("Untitled"));
        entry.preview = summary.preview;
        entries.append(std::move(entry));
    }
    // Newest first; the stable sort keeps entries with equal times in the order the folder listing
    // gave them.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const ChatHistoryEntry& a, const ChatHistoryEntry& b) { return a.modifiedAt > b.modifiedAt; });
    return entries;
}

Summary readChatHistorySummary(const QUrl& fileUrl)
{
    return readFile(fileUrl, summaryFromDevice);
}

Summary summaryFromData(QByteArrayView data)
{
    return readBytes(data, summaryFromDevice);
}

QList<ChatMessage> readTranscriptMessages(const QUrl& fileUrl)
{
    return readFile(fileUrl, [](QIODevice& device) { return messagesFromDevice(device); });
}

QList<ChatMessage> readTranscriptMessages(const QUrl& fileUrl, const std::atomic_bool& stop)
{
    return readFile(fileUrl, [&stop](QIODevice& device) { return messagesFromDevice(device, &stop); });
}

QList<ChatMessage> messagesFromData(QByteArrayView data)
{
    return readBytes(data, [](QIODevice& device) { return messagesFromDevice(device); });
}

namespace {

// The message text of a record: its "content" string, or the "text" of its content parts (only of
// parts typed "text" when `textPartsOnly`), trimmed; nothing when empty or of another shape.
std::optional<QString> recordMessageText(const Json& record, bool textPartsOnly)
{
    const Json* message = member(record, "message");
    if (!message || !message->is_object())
        return std::nullopt;
    const Json* content = member(*message, "content");
    QString text;
    if (content && content->is_string()) {
        text = QString::fromStdString(content->get_ref<const std::string&>());
    } else if (isPartsArray(content)) {
        // Part texts are joined with nothing between them, so "Hi" and " there" give "Hi there"
        // before trimming; user records take the text of every part, assistant records only of
        // parts typed "text".
        for (const Json& part : *content) {
            if (textPartsOnly && !hasType(part, "text"))
                continue;
            if (auto partText = stringMember(part, "text"))
                text += *partText;
        }
    } else {
        return std::nullopt;
    }
    return nonEmpty(TextUtils::trimmed(text));
}

} // namespace

std::optional<QString> transcriptUserText(const Json& record)
{
    return recordMessageText(record, false);
}

std::optional<QString> transcriptAssistantText(const Json& record)
{
    return recordMessageText(record, true);
}

void appendTranscriptAssistantRecord(const Json& record, QList<ChatMessage>& messages,
                                     ToolCallIndex& toolCalls)
{
    const Json* message = member(record, "message");
    if (!message || !message->is_object())
        return;
    const Json* content = member(*message, "content");
    // A string content becomes one assistant message unless it is blank, and it is kept untrimmed.
    if (content && content->is_string()) {
        const QString text = QString::fromStdString(content->get_ref<const std::string&>());
        if (!TextUtils::trimmed(text).isEmpty())
            messages.append(ChatMessage::make(ChatMessage::Role::assistant, text));
        return;
    }
    if (!isPartsArray(content))
        return;
    QString pending;
    // Text parts collect in pending and are flushed before each tool call, so text and calls keep
    // their order: text "A", a tool call, text "B" give assistant "A", a tool-call message, then
    // assistant "B". Parts of other types are skipped.
    for (const Json& part : *content) {
        if (hasType(part, "text")) {
            if (auto text = stringMember(part, "text"))
                pending += *text;
        } else if (hasType(part, "tool-call")) {
            flushPendingText(pending, messages);
            // The input is looked up as "input", then "args"; with neither it shows as "{}".
            const Json* input = member(part, "input");
            if (!input)
                input = member(part, "args");
            const QString inputText = input ? jsonText(*input) : jsonText(Json::object());
            ToolInvocation invocation;
            invocation.id = stringMember(part, "toolCallId").value_or(QString());
            invocation.name = stringMember(part, "toolName").value_or(QString());
            // A call read from a transcript starts as running; only a later tool-result record
            // moves it to completed or error.
            invocation.state = ToolInvocation::State::running;
            invocation.input = inputText;
            const QString callID = invocation.id;
            messages.append(ChatMessage::make(ChatMessage::Role::toolCall, inputText, std::move(invocation)));
            // Indexed by the canonical key of its id, which applyTranscriptToolResults looks up; a
            // call with an empty id is not indexed, so no result can reach it.
            if (!callID.isEmpty())
                toolCalls.insert(CanonicalText::key(callID), messages.size() - 1);
        }
    }
    flushPendingText(pending, messages);
}

OutputText transcriptOutputText(const Json* output)
{
    if (!output)
        return {};
    // An output that is not an object with a string "type" is shown whole as JSON text, not marked
    // as an error.
    if (!output->is_object())
        return {jsonText(*output), false};
    const Json* typeValue = member(*output, "type");
    if (!typeValue || !typeValue->is_string())
        return {jsonText(*output), false};
    const std::string& type = typeValue->get_ref<const std::string&>();
    const Json* value = member(*output, "value");
    // {"type":"error-text","value":"boom"} gives "boom" marked as an error; a value that is not a
    // string gives empty text.
    if (type == "text" || type == "error-text") {
        const QString text = value && value->is_string()
                                 ? QString::fromStdString(value->get_ref<const std::string&>())
                                 : QString();
        return {text, type == "error-text"};
    }
    // JSON outputs are rendered by jsonText, and a missing value shows as "{}".
    if (type == "json" || type == "error-json")
        return {value ? jsonText(*value) : jsonText(Json::object()), type == "error-json"};
    if (type == "content") {
        // Content parts contribute their "text" strings one per line, and parts without one are
        // left out; a value that is not a parts array is shown as JSON, or "[]" when absent.
        if (isPartsArray(value)) {
            QStringList texts;
            for (const Json& item : *value) {
                if (auto text = stringMember(item, "text"))
                    texts.append(*text);
            }
            return {texts.join(QLatin1Char('\n')), false};
        }
        return {value ? jsonText(*value) : jsonText(Json::array()), false};
    }
    // Any other type string falls back to the whole output as JSON text.
    return {jsonText(*output), false};
}

void applyTranscriptToolResults(const Json& record, QList<ChatMessage>& messages,
                                const ToolCallIndex& toolCalls)
{
    const Json* message = member(record, "message");
    if (!message || !message->is_object())
        return;
    const Json* content = member(*message, "content");
    if (!isPartsArray(content))
        return;
    for (const Json& part : *content) {
        if (!hasType(part, "tool-result"))
            continue;
        const std::optional<QString> callID = stringMember(part, "toolCallId");
        if (!callID)
            continue;
        const auto found = toolCalls.constFind(CanonicalText::key(*callID));
        // The index is checked against the list's bounds and the target must carry a tool
        // invocation; a result that fails either check is ignored.
        if (found == toolCalls.cend() || *found < 0 || *found >= messages.size())
            continue;
        ChatMessage& target = messages[*found];
        if (!target.toolInvocation)
            continue;
        const OutputText output = transcriptOutputText(member(part, "output"));
        // The result replaces output and content and sets the state; errorText is set only for
        // error outputs and otherwise left as it was.
        target.toolInvocation->output = output.text;
        target.toolInvocation->state =
            output.isError ? ToolInvocation::State::error : ToolInvocation::State::completed;
        if (output.isError)
            target.toolInvocation->errorText = output.text;
        target.content = output.text;
    }
}

namespace {

std::string scalarText(const Json& value)
{
    // The library's own dump for a leaf, with invalid UTF-8 in strings replaced instead of
    // throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendLineBreak(std::string& out, int indent, int depth)
{
    // Compact output (a negative indent) has no line breaks; pretty output puts each item on its
    // own line, e.g. indent 4 at depth 3 adds a line feed and 12 spaces.
    if (indent < 0)
        return;
    out += '\n';
    out.append(std::size_t(indent) * std::size_t(depth), ' ');
}

// Appends the JSON text of `value` as the library prints it (pretty with `indent` spaces per level, or
// compact when `indent` is negative), but gives up, returning false, once `out` is past `limit` bytes.
bool appendJson(const Json& value, int indent, int depth, std::string& out, std::size_t limit)
{
    // Checked on entry and after each value, so a long walk stops soon after the output passes the
    // limit instead of finishing.
    if (out.size() > limit)
        return false;
    if (value.is_object()) {
        const auto& members = value.get_ref<const Json::object_t&>();
        if (members.empty()) {
            out += "{}";
            return true;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first)
                out += ',';
            first = false;
            appendLineBreak(out, indent, depth + 1);
            // Keys go through the scalar printer so they are quoted and escaped like any string
            // value.
            out += scalarText(Json(key));
            out += indent < 0 ? ":" : ": ";
            if (!appendJson(member, indent, depth + 1, out, limit))
                return false;
        }
        appendLineBreak(out, indent, depth);
        out += '}';
    } else if (value.is_array()) {
        const auto& items = value.get_ref<const Json::array_t&>();
        if (items.empty()) {
            out += "[]";
            return true;
        }
        out += '[';
        bool first = true;
        for (const Json& item : items) {
            if (!first)
                out += ',';
            first = false;
            appendLineBreak(out, indent, depth + 1);
            if (!appendJson(item, indent, depth + 1, out, limit))
                return false;
        }
        appendLineBreak(out, indent, depth);
        out += ']';
    } else {
        out += scalarText(value);
    }
    return out.size() <= limit;
}

} // namespace

std::optional<Json> parseLine(QByteArrayView line)
{
    // Bad UTF-8 makes the line no record at all rather than a repaired one.
    if (!StrictUtf8::isValid(line))
        return std::nullopt;
    Json root;
    OrderedTreeBuilder builder(root);
    try {
        // The builder fills root; a false result means a syntax error or nesting past 512, and a
        // library exception is treated the same way.
        if (!Json::sax_parse(line.begin(), line.end(), &builder))
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return root;
}

QString jsonText(const Json& value)
{
    // Strings are shown as their text without quotes; numbers, booleans and null as the library
    // prints them.
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (!value.is_structured())
        return QString::fromStdString(scalarText(value));
    // Pretty printing grows with the nesting (a value nested 500 deep takes a megabyte), so it stops at
    // the bound and the compact form, cut at the bound if need be, stands in.
    std::string text;
    // A value whose pretty form passes 64 KiB is tried again compact; if that passes the bound
    // too, the compact text is cut.
    if (appendJson(value, 4, 0, text, maxJsonTextBytes))
        return QString::fromStdString(text);
    text.clear();
    if (appendJson(value, -1, 0, text, maxJsonTextBytes))
        return QString::fromStdString(text);
    // appendJson gives up only once the text is longer than the limit, so the byte at index
    // maxJsonTextBytes exists. Stepping back over continuation bytes ends the cut before a lead
    // byte: a three-byte character starting at 65535 leaves 65535 bytes.
    std::size_t length = maxJsonTextBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length; // never cut a character in two
    return QString::fromUtf8(text.data(), qsizetype(length)) + QStringLiteral("\n\u2026 (cut at 64 KB)");
}

} // namespace TranscriptReader
