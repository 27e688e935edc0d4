/*
 * Checks TranscriptReader, which turns JSON-lines chat transcripts into ChatMessage lists, title
 * and preview summaries, and a history listing for a workspace's chats folder. Messages are
 * compared as outline() strings against the tables in transcript_cases.h. The other tests pin the
 * reader's limits: lines over 16 MiB skipped without being held, deep nesting, a 64 KB cut on JSON
 * text, summaries that read only the ends of a file, pipes never opened, and a stable order by
 * modification time. init() points KAVRI_PROJECTS_DIR at a temporary folder and empties the chats
 * folder before each test. Peak memory and read counts come from getrusage and /proc/self/io.
 */
#include "engine/TranscriptReader.h"
#include "transcript_cases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Role = ChatMessage::Role;

namespace {

// One line per message: a role prefix and the content. A tool call also lists its id, name, raw
// state, input, output and error text, with "-" when there is no error. It dereferences
// toolInvocation, which messages() asserts is present exactly for the toolCall role.
QString outline(const ChatMessage& m)
{
    switch (m.role) {
    case Role::user:
        return QStringLiteral("user:") + m.content;
    case Role::assistant:
        return QStringLiteral("assistant:") + m.content;
    case Role::error:
        return QStringLiteral("error:") + m.content;
    case Role::toolCall: {
        const ToolInvocation& t = *m.toolInvocation;
        return QStringLiteral("tool[%1|%2|%3|in=%4|out=%5|err=%6]:%7")
            .arg(t.id, t.name, ToolInvocation::stateRawValue(t.state), t.input, t.output,
                 t.errorText.value_or(QStringLiteral("-")), m.content);
    }
    default:
        return QStringLiteral("other:") + m.content;
    }
}

QStringList outlines(const QList<ChatMessage>& messages)
{
    QStringList result;
    for (const ChatMessage& m : messages)
        result << outline(m);
    return result;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// ReadWrite opens without truncating, so the content stays; only the modification time moves.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// ordered_json keeps "type" ahead of "message", so userRecord("hi") gives
// {"type":"user","message":{"content":"hi"}} and a newline.
QByteArray userRecord(const QString& text)
{
    nlohmann::ordered_json record;
    record["type"] = "user";
    record["message"]["content"] = text.toStdString();
    return QByteArray::fromStdString(record.dump()) + '\n';
}

// `input` is spliced in unescaped, so callers must pass valid JSON text; the tool name is always
// "t".
QByteArray toolCallRecord(const QString& id, const QByteArray& input)
{
    return "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool-call\",\"toolCallId\":\"" +
           id.toUtf8() + "\",\"toolName\":\"t\",\"input\":" + input + "}]}}\n";
}

// The most memory this process has held so far, in KiB.
long peakMemoryKiB()
{
    // ru_maxrss is a high-water mark, so only growth beyond the earlier peak shows up.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes this process has read through system calls so far, or -1 when the system does not say.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // rchar counts bytes passed through read calls, cache hits included; mid(7) drops the "rchar:
    // " prefix.
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

} // namespace

class TestTranscriptReader : public QObject
{
    Q_OBJECT

private:
    // One temporary projects folder is shared by every test; init() clears its chats folder each
    // time.
    QTemporaryDir m_projects;
    // The folder path becomes "-home-me-site" under the projects folder, as
    // chatsDirectory_followsProjectsFolder pins.
    Workspace m_workspace = Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/site")));

    QString chats() const { return TranscriptReader::chatsDirectory(m_workspace); }

private slots:
    void init()
    {
        QVERIFY(m_projects.isValid());
        // The variable must be set before chats() is called, since chatsDirectory resolves against
        // it.
        qputenv("KAVRI_PROJECTS_DIR", m_projects.path().toUtf8());
        QDir(chats()).removeRecursively();
    }

    // First, so that no earlier test has raised the process's peak memory above what this one uses.
    void readTranscriptMessages_skipsAnOverlongLineWithoutHoldingIt()
    {
        QVERIFY(QDir().mkpath(chats()));
        // About 100 MiB in all: one oversized assistant line between two small user records.
        const QString path = chats() + QStringLiteral("/long.jsonl");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(userRecord(QStringLiteral("before")));
            file.write("{\"type\":\"assistant\",\"message\":{\"content\":\"");
            const QByteArray mebibyte(1024 * 1024, 'x');
            for (int i = 0; i < 100; ++i)
                QCOMPARE(file.write(mebibyte), mebibyte.size());
            file.write("\"}}\n");
            file.write(userRecord(QStringLiteral("after")));
        }
        const long peakBefore = peakMemoryKiB();
        const QList<ChatMessage> messages =
            TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path));
        // The division is integer division: 20 000 KiB of growth counts as 19 MiB.
        const long growthMiB = (peakMemoryKiB() - peakBefore) / 1024;
        QCOMPARE(outlines(messages), (QStringList{"user:before", "user:after"}));
        // The 100 MiB line is dropped once it passes the 16 MiB bound, never held whole.
        QVERIFY2(growthMiB < 60, qPrintable(QString::number(growthMiB)));
    }

    void chatsDirectory_followsProjectsFolder()
    {
        QCOMPARE(chats(), m_projects.path() + QStringLiteral("/-home-me-site/chats"));
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<QStringList>("expected");
        for (const TranscriptCase& c : messageCases())
            QTest::newRow(c.name) << c.transcript << c.expected;
    }
    void messages()
    {
        QFETCH(QByteArray, transcript);
        QFETCH(QStringList, expected);
        // Every row also checks that each message has an id and a valid time, that toolInvocation
        // is present only for tool calls, and that riskReason is never set on a message read back
        // from a transcript.
        const QList<ChatMessage> messages = TranscriptReader::messagesFromData(transcript);
        QCOMPARE(outlines(messages), expected);
        for (const ChatMessage& m : messages) {
            QVERIFY(!m.id.isNull());
            QVERIFY(m.createdAt.isValid());
            QCOMPARE(m.toolInvocation.has_value(), m.role == Role::toolCall);
            QCOMPARE(m.toolInvocation ? m.toolInvocation->riskReason : std::nullopt, std::nullopt);
        }
    }

    void summary_data()
    {
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<QStringList>("expected");
        for (const TranscriptCase& c : summaryCases())
            QTest::newRow(c.name) << c.transcript << c.expected;
    }
    void summary()
    {
        QFETCH(QByteArray, transcript);
        QFETCH(QStringList, expected);
        const TranscriptReader::Summary summary = TranscriptReader::summaryFromData(transcript);
        // expected[0] is the title and expected[1] the preview, with "-" standing for no value.
        QCOMPARE(summary.title.value_or(QStringLiteral("-")), expected.at(0));
        QCOMPARE(summary.preview.value_or(QStringLiteral("-")), expected.at(1));
    }

    void outputText_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("expected");
        for (const TranscriptCase& c : outputTextCases())
            QTest::newRow(c.name) << c.transcript << c.expected;
    }
    void outputText()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, expected);
        TranscriptReader::OutputText result;
        // An empty output row means no value at all, so a null pointer is passed; any other row
        // must parse first.
        if (output.isEmpty()) {
            result = TranscriptReader::transcriptOutputText(nullptr);
        } else {
            const auto value = TranscriptReader::parseLine(output);
            QVERIFY(value);
            result = TranscriptReader::transcriptOutputText(&*value);
        }
        QCOMPARE(result.text, expected.at(0));
        QCOMPARE(result.isError ? QStringLiteral("error") : QStringLiteral("ok"), expected.at(1));
    }

    void messages_skipLinesOverTheBound()
    {
        // A line just within the 16 MiB bound is read; a 50 MB record and a 50 MB line that is not JSON
        // are skipped like any bad line, and what follows them still counts.
        const QByteArray within(16 * 1024 * 1024 - 64, 'w');
        const QByteArray huge(50 * 1024 * 1024, 'x');
        // Put together in place: copies of copies of the big lines would take most of the test's time.
        QByteArray data;
        data.reserve(within.size() + 2 * huge.size() + 1024);
        data += userRecord(QStringLiteral("before"));
        data.append("{\"type\":\"assistant\",\"message\":{\"content\":\"").append(within).append("\"}}\n");
        data.append("{\"type\":\"assistant\",\"message\":{\"content\":\"").append(huge).append("\"}}\n");
        data.append(huge).append('\n');
        data += userRecord(QStringLiteral("after"));
        const QList<ChatMessage> messages = TranscriptReader::messagesFromData(data);
        // The three messages are "before", the near-bound line and "after"; both 50 MB lines are
        // gone.
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(1).content.size(), within.size());
        QCOMPARE(messages.at(2).content, QStringLiteral("after"));
        const TranscriptReader::Summary summary = TranscriptReader::summaryFromData(data);
        // The preview comes from the assistant line, not the later user line, and is cut to 89
        // characters followed by an ellipsis.
        QCOMPARE(summary.preview, QString(89, QLatin1Char('w')) + QChar(0x2026));
    }

    void messages_ofDeeplyNestedToolCallsStaySmall()
    {
        // About 220 KB of tool calls whose inputs nest 500 deep: pretty-printed, each would take a
        // megabyte of indentation.
        const QByteArray nested = QByteArray(500, '[') + QByteArray(500, ']');
        QByteArray data;
        for (int i = 0; i < 200; ++i)
            data += toolCallRecord(QStringLiteral("c%1").arg(i), nested);
        QVERIFY(data.size() > 200 * 1000);
        const QList<ChatMessage> messages = TranscriptReader::messagesFromData(data);
        // 200 records give 200 messages, each holding its input in the compact form as written.
        QCOMPARE(messages.size(), 200);
        for (const ChatMessage& m : messages)
            QCOMPARE(m.content, QString::fromLatin1(nested));
    }

    void jsonText_prettyUpToTheBound_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // ending in "…" means: starts with this, then the note
        QTest::newRow("small stays pretty")
            << QByteArray(R"({"a":[1,{"b":null}],"c":{}})")
            << QStringLiteral(
                   "{\n    \"a\": [\n        1,\n        {\n            \"b\": null\n        }\n    ],\n"
                   "    \"c\": {}\n}");
        QTest::newRow("deep nesting falls back to the compact form")
            << QByteArray(R"({"k":)") + QByteArray(300, '[') + QByteArray(300, ']') + "}"
            << QStringLiteral("{\"k\":") + QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']')) +
                   QLatin1Char('}');
        QTest::newRow("compact form past the bound is cut")
            << QByteArray(R"({"k":")") + QByteArray(100 * 1024, 'v') + "\"}"
            << QStringLiteral("{\"k\":\"vvv\u2026");
        // The prefix [" and 5 letters take 7 bytes and each ä takes 2, so a cut at exactly 65 536
        // bytes would fall inside a character; the cut has to stop at 65 535.
        QTest::newRow("a cut never splits a character")
            << QByteArray(R"([")") + QByteArray(5, 'a') + QString(40 * 1024, QChar(0x00e4)).toUtf8() + "\"]"
            << QStringLiteral("[\"aaaaa\u00e4\u00e4\u2026");
    }
    void jsonText_prettyUpToTheBound()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const std::optional<nlohmann::ordered_json> value = TranscriptReader::parseLine(json);
        QVERIFY(value);
        const QString text = TranscriptReader::jsonText(*value);
        if (!expected.endsWith(QChar(0x2026))) {
            QCOMPARE(text, expected);
            return;
        }
        // Cut rows must start with the expected prefix and end with the note; what is shown must
        // be at most 64 KB and less than 4 bytes short of it, and contain no replacement
        // character.
        QVERIFY2(text.startsWith(expected.chopped(1)), qPrintable(text.left(40)));
        const QString note = QStringLiteral("\n\u2026 (cut at 64 KB)");
        QVERIFY(text.endsWith(note));
        const QByteArray shown = text.chopped(note.size()).toUtf8();
        QVERIFY(shown.size() <= 64 * 1024 && shown.size() > 64 * 1024 - 4);
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    void summary_readsOnlyTheEndsOfTheFile()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QString path = chats() + QStringLiteral("/long.jsonl");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(userRecord(QStringLiteral("the title")));
            // Each line is 52 bytes, and 52 × 16 384 × 10 is about 8.5 MB, all between the title
            // line and the last line.
            const QByteArray middle =
                QByteArray("{\"type\":\"assistant\",\"message\":{\"content\":\"middle\"}}\n")
                    .repeated(16 * 1024);
            for (int i = 0; i < 10; ++i)
                file.write(middle);
            file.write("{\"type\":\"assistant\",\"message\":{\"content\":\"the end\"}}\n");
        }
        QVERIFY(QFileInfo(path).size() > 7 * 1024 * 1024);
        const qint64 readBefore = bytesReadSoFar();
        if (readBefore < 0)
            QSKIP("the system does not report the bytes a process reads");
        const TranscriptReader::Summary summary =
            TranscriptReader::readChatHistorySummary(QUrl::fromLocalFile(path));
        const qint64 read = bytesReadSoFar() - readBefore;
        QCOMPARE(summary.title, QStringLiteral("the title"));
        QCOMPARE(summary.preview, QStringLiteral("the end"));
        // Under 1 MiB read out of more than 7 MiB shows that the middle of the file was never
        // read.
        QVERIFY2(read < 1024 * 1024, qPrintable(QString::number(read)));
    }

    void messages_surviveDeepNesting()
    {
        QByteArray data = userRecord(QStringLiteral("kept"));
        data += "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool-call\",\"toolCallId\":"
                "\"c\",\"input\":" +
                QByteArray(200000, '[') + QByteArray(200000, ']') + "}]}}\n";
        data += "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool-call\",\"toolCallId\":"
                "\"d\",\"input\":" +
                QByteArray(400, '[') + QByteArray(400, ']') + "}]}}\n";
        // The 200 000-deep line is dropped like a bad line, while the user record and the 400-deep
        // call "d" are kept.
        const QList<ChatMessage> messages = TranscriptReader::messagesFromData(data);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).toolInvocation->id, QStringLiteral("d"));
    }

    void readTranscriptMessages_unreadableFileGivesNothing()
    {
        QVERIFY(TranscriptReader::readTranscriptMessages(
                    QUrl::fromLocalFile(chats() + QStringLiteral("/no.jsonl")))
                    .isEmpty());
        // A missing file yields an empty list and a default Summary instead of an error.
        QCOMPARE(TranscriptReader::readChatHistorySummary(
                     QUrl::fromLocalFile(chats() + QStringLiteral("/no.jsonl"))),
                 TranscriptReader::Summary{});
    }

    void listing_withoutChatsFolderIsEmpty()
    {
        QVERIFY(TranscriptReader::listChatHistory(m_workspace).isEmpty());
    }

    // Expected order is newest first: new (+60 s), empty (+30 s), old (base), a.b (−60 s). A file
    // with no readable user record is still listed, as "Untitled" with no preview. The session id
    // is the name minus ".jsonl", so "a.b" keeps its dot. Not listed: an upper-case extension,
    // another extension, a hidden name, a bare "jsonl", or a folder with the extension.
    void listing_filtersSortsAndSummarises()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        writeFile(chats() + QStringLiteral("/old.jsonl"), userRecord(QStringLiteral("old chat")));
        setModified(chats() + QStringLiteral("/old.jsonl"), base);
        writeFile(chats() + QStringLiteral("/new.jsonl"),
                  userRecord(QStringLiteral("new chat")) +
                      "{\"type\":\"assistant\",\"message\":{\"content\":\"answer\"}}" + '\n');
        setModified(chats() + QStringLiteral("/new.jsonl"), base.addSecs(60));
        writeFile(chats() + QStringLiteral("/empty.jsonl"), QByteArray("garbage\n"));
        setModified(chats() + QStringLiteral("/empty.jsonl"), base.addSecs(30));
        writeFile(chats() + QStringLiteral("/a.b.jsonl"), QByteArray());
        setModified(chats() + QStringLiteral("/a.b.jsonl"), base.addSecs(-60));
        for (const char* ignored : {"/a.JSONL", "/notes.txt", "/.b.jsonl", "/jsonl"})
            writeFile(chats() + QLatin1String(ignored), userRecord(QStringLiteral("ignored")));
        QVERIFY(QDir().mkpath(chats() + QStringLiteral("/folder.jsonl")));

        const QList<ChatHistoryEntry> entries = TranscriptReader::listChatHistory(m_workspace);
        QStringList rows;
        for (const ChatHistoryEntry& e : entries)
            rows << e.sessionID + u'|' + e.title + u'|' + e.preview.value_or(QStringLiteral("-"));
        QCOMPARE(rows, (QStringList{"new|new chat|answer", "empty|Untitled|-", "old|old chat|-",
                                    "a.b|Untitled|-"}));
        QCOMPARE(entries.first().url, QUrl::fromLocalFile(chats() + QStringLiteral("/new.jsonl")));
        // Compared in whole seconds, dropping the milliseconds that `base` carries.
        QCOMPARE(entries.first().modifiedAt.toSecsSinceEpoch(), base.addSecs(60).toSecsSinceEpoch());
    }

    // A pipe named like a transcript, or a link to one, is never opened: a blocked open would hold the
    // pool's thread for good (and with it the app's end).
    void listing_opensNoPipe()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QByteArray pipe = QFile::encodeName(chats() + QStringLiteral("/pipe.jsonl"));
        const QByteArray link = QFile::encodeName(chats() + QStringLiteral("/link.jsonl"));
        // A named pipe and a symlink to it sit beside one real transcript.
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        QCOMPARE(::symlink(pipe.constData(), link.constData()), 0);
        writeFile(chats() + QStringLiteral("/real.jsonl"), userRecord(QStringLiteral("real chat")));

        // A writer that comes and goes after a while lets a blocked open go on, so that a read that
        // blocks fails the test instead of hanging it.
        std::atomic<bool> done = false;
        std::atomic<bool> rescued = false;
        // After 20 s the watchdog keeps opening the pipe for writing. A non-blocking write open of
        // a FIFO succeeds only while a reader has it open, so success proves the pipe was opened,
        // and it also releases a blocked reader.
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            while (!done) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    rescued = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const QList<ChatHistoryEntry> entries = TranscriptReader::listChatHistory(m_workspace);
        const QList<ChatMessage> messages =
            TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(QFile::decodeName(link)));
        // Set before the join so that the watchdog leaves whichever loop it is in.
        done = true;
        watchdog.join();
        QVERIFY2(!rescued, "a pipe was opened");
        QVERIFY(messages.isEmpty());
        QStringList titles;
        for (const ChatHistoryEntry& e : entries)
            titles << e.title;
        QVERIFY(titles.contains(QStringLiteral("real chat")));
    }

    void listing_equalDatesKeepFolderOrder()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-2);
        // Six empty files share one modification time, so only the tie-breaking decides their
        // order.
        for (const char* name : {"k", "c", "x", "a", "m", "b"}) {
            const QString path = chats() + u'/' + QLatin1String(name) + QStringLiteral(".jsonl");
            writeFile(path, QByteArray());
            setModified(path, when);
        }
        QStringList folderOrder;
        // The unsorted directory order is the expected order, which makes the listing's sort
        // stable; chopped(6) drops ".jsonl".
        for (const QString& name : QDir(chats()).entryList(QDir::Files, QDir::Unsorted))
            folderOrder << name.chopped(6);
        QStringList listed;
        for (const ChatHistoryEntry& e : TranscriptReader::listChatHistory(m_workspace))
            listed << e.sessionID;
        QCOMPARE(listed, folderOrder);
    }

    // A pipe (or a link to one) among the transcripts blocks no read: it is left out of the list and
    // reads as nothing. A read that did block is let go by writing to the pipe once the check has failed.
    void listing_passesOverPipes()
    {
        QVERIFY(QDir().mkpath(chats()));
        writeFile(chats() + QStringLiteral("/real.jsonl"), userRecord(QStringLiteral("real chat")));
        // One pipe lies outside the chats folder and is reached through a link; the other sits in
        // the folder itself.
        const QString pipe = m_projects.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, chats() + QStringLiteral("/linked.jsonl")));
        QCOMPARE(::mkfifo(QFile::encodeName(chats() + QStringLiteral("/plain.jsonl")).constData(), 0600), 0);

        // The reads run on another thread so this one can free them if they block.
        auto listing = std::async(std::launch::async, [this] {
            QStringList titles;
            for (const ChatHistoryEntry& e : TranscriptReader::listChatHistory(m_workspace))
                titles << e.sessionID + u'|' + e.title;
            titles << QString::number(
                TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(chats() + "/linked.jsonl"))
                    .size());
            return titles;
        });
        const bool returned = listing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Once the 20 s are up, both pipes are poked until the reads finish, so get() cannot hang;
        // `returned` already holds the verdict.
        while (listing.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const QString& fifo : {pipe, chats() + QStringLiteral("/plain.jsonl")}) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        const QStringList titles = listing.get();
        QVERIFY2(returned, "a read blocked on a pipe");
        QVERIFY2(titles.contains(QStringLiteral("real|real chat")), qPrintable(titles.join(u',')));
        // The last entry is the message count read through the link, which must be 0.
        QCOMPARE(titles.last(), QStringLiteral("0"));
    }

    void readTranscriptMessages_readsTheFile()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QString path = chats() + QStringLiteral("/S.jsonl");
        // The last record has no trailing newline and is still read.
        writeFile(path, userRecord(QStringLiteral("hello")) + "{\"type\":\"error\",\"message\":\"x\"}");
        QCOMPARE(outlines(TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path))),
                 (QStringList{"user:hello", "error:x"}));
    }

    // A read nobody waits for any more stops at the next line instead of going through the file.
    void readTranscriptMessages_endsOnceStopped()
    {
        QVERIFY(QDir().mkpath(chats()));
        const QString path = chats() + QStringLiteral("/S.jsonl");
        QByteArray data;
        for (int i = 0; i < 50; ++i)
            data += userRecord(QStringLiteral("line %1").arg(i));
        writeFile(path, data);
        std::atomic_bool stop = false;
        // With stop unset all 50 lines are read; once it is set, even the first line is not.
        QCOMPARE(TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path), stop).size(), 50);
        stop = true;
        QVERIFY(TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path), stop).isEmpty());
    }

    void sessionIDs_data()
    {
        QTest::addColumn<QString>("sessionID");
        QTest::addColumn<bool>("safe");
        QTest::newRow("uuid") << "3F2504E0-4F89-41D3-9A0C-0305E82C3301" << true;
        QTest::newRow("dots inside") << "a.b" << true;
        QTest::newRow("three dots") << "..." << true;
        // Unsafe means empty, "." or "..", or containing a slash, backslash or NUL; "..." and
        // inner dots are allowed.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    }
    void sessionIDs()
    {
        QFETCH(QString, sessionID);
        QFETCH(bool, safe);
        QCOMPARE(TranscriptReader::isSafeSessionID(sessionID), safe);
        // A path exists exactly for safe ids, and is always chats/<id>.jsonl.
        const std::optional<QString> path = TranscriptReader::transcriptPath(m_workspace, sessionID);
        QCOMPARE(path.has_value(), safe);
        if (path)
            QCOMPARE(*path, chats() + u'/' + sessionID + QStringLiteral(".jsonl"));
    }
};

QTEST_GUILESS_MAIN(TestTranscriptReader)
#include "tst_transcriptreader.moc"
