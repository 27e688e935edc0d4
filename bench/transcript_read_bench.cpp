// Reading a saved chat: writes a 20 MB transcript (user turns, streamed replies with tool calls and
// their results) and times readTranscriptMessages and the history summary over it.

#include "engine/TranscriptReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Each record becomes one compact JSON line ending in a newline; ordered_json keeps the keys in
// the order written.
QByteArray line(const Json& record)
{
    return QByteArray::fromStdString(record.dump()) + '\n';
}

QByteArray buildTranscript(qsizetype targetBytes)
{
    QByteArray data;
    // The size is checked only between turns, so the result ends somewhat past targetBytes; the
    // reserve leaves headroom beyond the target.
    data.reserve(targetBytes + 4096);
    const std::string paragraph =
        "The build failed because the generated header was missing from the include path; "
        "the fix adds the binary folder to the target's include directories and reruns the step. ";
    // Each turn appends three lines: a user question, an assistant reply (a text part, three tool
    // calls and a twelve-paragraph text), and a tool-result line.
    for (int turn = 0; data.size() < targetBytes; ++turn) {
        data +=
            line({{"type", "user"}, {"message", {{"content", "Question number " + std::to_string(turn)}}}});
        Json parts = Json::array();
        parts.push_back({{"type", "text"}, {"text", paragraph}});
        for (int call = 0; call < 3; ++call) {
            const std::string id = "call-" + std::to_string(turn) + "-" + std::to_string(call);
            parts.push_back(
                {{"type", "tool-call"},
                 {"toolCallId", id},
                 {"toolName", "bash"},
                 {"input", {{"command", "make -j8 target_" + std::to_string(call)}, {"timeout", 120}}}});
        }
        std::string reply;
        for (int i = 0; i < 12; ++i)
            reply += paragraph;
        parts.push_back({{"type", "text"}, {"text", reply}});
        data += line({{"type", "assistant"}, {"message", {{"content", parts}}}});
        Json results = Json::array();
        for (int call = 0; call < 3; ++call) {
            // Ids are built exactly as for the calls, so each result pairs with its call, e.g.
            // turn 7, call 2 gives "call-7-2".
            const std::string id = "call-" + std::to_string(turn) + "-" + std::to_string(call);
            results.push_back({{"type", "tool-result"},
                               {"toolCallId", id},
                               {"output", {{"type", "text"}, {"value", paragraph + paragraph}}}});
        }
        data += line({{"type", "tool-result"}, {"message", {{"content", results}}}});
    }
    return data;
}

// Times each run in milliseconds from nanoseconds, sorts, and takes element size/2: with 5 runs
// that is the third, the true median. runs must be at least 1, since the vector is indexed.
template <typename Work> double medianMillis(int runs, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transcript.jsonl"));
    // 20 × 1024 × 1024 = 20,971,520 bytes.
    const QByteArray data = buildTranscript(20 * 1024 * 1024);
    QFile file(path);
    // Exits with 1 if the file cannot be opened or the write is short.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return 1;
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);

    qsizetype messageCount = 0;
    const double readMs =
        medianMillis(5, [&] { messageCount = TranscriptReader::readTranscriptMessages(url).size(); });
    const double summaryMs = medianMillis(5, [&] { TranscriptReader::readChatHistorySummary(url); });
    std::printf("transcript size:           %.1f MB\n", data.size() / (1024.0 * 1024.0));
    // Throughput is the file size in MB over the median time in seconds, e.g. 20 MB in 250 ms
    // gives 80 MB/s.
    std::printf("readTranscriptMessages:    %.0f ms median of 5 (%lld messages, %.0f MB/s)\n", readMs,
                static_cast<long long>(messageCount), data.size() / (1024.0 * 1024.0) / (readMs / 1000.0));
    std::printf("readChatHistorySummary:    %.0f ms median of 5\n", summaryMs);
    // The figures, last, one per line.
    std::printf("ms read_20mb_transcript %.0f\n", readMs);
    std::printf("ms summary_20mb_transcript %.0f\n", summaryMs);
    return 0;
}
