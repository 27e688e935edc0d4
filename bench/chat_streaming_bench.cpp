// Streaming cost: 20,000 "assistant_delta" messages of 40 characters each are decoded and applied to
// one session, as the engine link does. Prints the median time per delta for the first and the last
// 1,000 and their ratio: a flat cost keeps the ratio near 1 however long the reply grows.
//
// Then whether a shown transcript pane keeps up with a fast engine: 2,000 deltas sent one every
// millisecond whatever the UI thread is doing, as the engine writes them to its socket; each turn of the
// event loop takes in all that have arrived by then, one by one, as the socket reads give them. The
// figure is the UI thread's processor time per delta over the whole feed, the pane's frames and the
// work they start included, until the last delta is shown: at most half the millisecond between two
// deltas leaves the window the other half. Beside it, how late the last delta was taken in.

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarInbound.h"
#include "platform/AppSettings.h"
#include "transcript/TranscriptPane.h"
#include "transcript/TranscriptRowWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    const std::size_t n = nanos.size();
    const double mid = n % 2 ? double(nanos[n / 2]) : (double(nanos[n / 2 - 1]) + double(nanos[n / 2])) / 2.0;
    return mid / 1000.0;
}

// The engine's "assistant_delta" messages of 40 characters each.
std::vector<QString> deltaTexts(const QString& workspaceID, const QString& sessionID, const QString& turnID,
                                int count)
{
    std::vector<QString> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString piece = QStringLiteral("%1 lorem ipsum dolor sit amet, consectetur adipiscing elit")
                                  .arg(i % 100, 2, 10, QLatin1Char('0'));
        texts.push_back(
            QStringLiteral(
                R"({"type":"assistant_delta","workspaceId":"%1","sessionId":"%2","turnId":"%3","text":"%4"})")
                .arg(workspaceID, sessionID, turnID, piece.left(40)));
    }
    return texts;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The transcript's own rows, counting how often a row is brought up to its changed message.
class CountingRows final : public TranscriptRowFactory
{
public:
    int updates = 0;

    QWidget* createMessageRow(const ChatMessage& message, bool isStreaming, TranscriptRowEvents& events,
                              QWidget* parent) override
    {
        return m_rows.createMessageRow(message, isStreaming, events, parent);
    }
    void updateMessageRow(QWidget* row, const ChatMessage& message, bool isStreaming) override
    {
        ++updates;
        m_rows.updateMessageRow(row, message, isStreaming);
    }
    QWidget* createToolGroup(std::span<const ChatMessage> messages, TranscriptRowEvents& events,
                             TranscriptKeptState& kept, QWidget* parent) override
    {
        return m_rows.createToolGroup(messages, events, kept, parent);
    }
    void updateToolGroup(QWidget* row, std::span<const ChatMessage> messages, int changedIndex) override
    {
        m_rows.updateToolGroup(row, messages, changedIndex);
    }
    QWidget* createActivityIndicator(const QString& text, QWidget* parent) override
    {
        return m_rows.createActivityIndicator(text, parent);
    }
    void updateActivityIndicator(QWidget* indicator, const QString& text) override
    {
        m_rows.updateActivityIndicator(indicator, text);
    }

private:
    TranscriptRowWidgets m_rows;
};

struct PaneFigures
{
    double cpuMsPerDelta = 0;
    double wallMs = 0;
    double lastLateMs = 0; // how long after it was sent the last delta was taken in
    int renders = 0;
};

// `count` deltas, sent one per millisecond, through a shown pane.
PaneFigures throughThePane(int count)
{
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    SessionManager manager(settings);
    const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/site")));
    ChatSession* session = manager.ensureCurrentSession(workspace);
    auto rows = std::make_shared<CountingRows>();
    TranscriptPane pane([] { return true; }, rows);
    pane.resize(900, 760);
    pane.setSession(session);
    pane.show();
    const QString turnID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    session->beginTurn(QStringLiteral("Write a long answer"), turnID);
    session->appendAssistantDelta(QStringLiteral("Sure. "), turnID);
    const std::vector<QString> texts = deltaTexts(workspace.id, session->sessionID(), turnID, count);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        pane.sync();
    }
    rows->updates = 0;

    int taken = 0;
    double lastLateMs = 0;
    QElapsedTimer clock;
    QEventLoop loop;
    // Wakes the loop as data would; what has arrived by then is read however late the wake-up is.
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1);
    QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
        const int arrived = std::min(count, int(clock.nsecsElapsed() / 1'000'000) + 1);
        for (; taken < arrived; ++taken) {
            const std::optional<SidecarInbound> message = SidecarInbound::decode(texts[std::size_t(taken)]);
            if (const auto* delta = message ? message->as<SidecarInbound::AssistantDelta>() : nullptr) {
                if (ChatSession* target = manager.sessionWithID(delta->sessionID))
                    target->appendAssistantDelta(delta->text, delta->turnID);
            }
        }
        if (taken == count) {
            feed.stop();
            lastLateMs = double(clock.nsecsElapsed()) / 1e6 - (count - 1);
            // What arrived last is shown within a frame.
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        }
    });
    const double cpuStart = threadCpuMs();
    clock.start();
    feed.start();
    loop.exec();
    const double cpu = threadCpuMs() - cpuStart;
    return {cpu / count, double(clock.nsecsElapsed()) / 1e6, lastLateMs, rows->updates};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    constexpr int deltaCount = 20000;
    constexpr int window = 1000;

    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    SessionManager manager(settings);
    const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/site")));
    for (int i = 0; i < 8; ++i) // a few other tabs, as in real use
        manager.newSession(workspace);
    ChatSession* session = manager.ensureCurrentSession(workspace);
    const QString turnID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    session->beginTurn(QStringLiteral("Write a long answer"), turnID);

    int changes = 0;
    QObject::connect(session, &ChatSession::messageChanged, [&changes](int) { ++changes; });

    // Prepare the received texts first so that only decoding and applying are timed.
    const std::vector<QString> texts = deltaTexts(workspace.id, session->sessionID(), turnID, deltaCount);

    std::vector<qint64> perDelta;
    perDelta.reserve(deltaCount);
    QElapsedTimer total;
    total.start();
    QElapsedTimer timer;
    for (const QString& text : texts) {
        timer.start();
        const std::optional<SidecarInbound> message = SidecarInbound::decode(text);
        const auto* delta = message ? message->as<SidecarInbound::AssistantDelta>() : nullptr;
        if (delta) {
            if (ChatSession* target = manager.sessionWithID(delta->sessionID))
                target->appendAssistantDelta(delta->text, delta->turnID);
        }
        perDelta.push_back(timer.nsecsElapsed());
    }
    const qint64 totalNs = total.nsecsElapsed();

    const double first = medianMicros({perDelta.begin(), perDelta.begin() + window});
    const double last = medianMicros({perDelta.end() - window, perDelta.end()});
    const qsizetype replyLength = session->messages().last().content.size();
    std::printf("deltas applied:            %d (reply %lld characters, %d change signals)\n", deltaCount,
                static_cast<long long>(replyLength), changes + 1);
    std::printf("median first 1000:         %.2f us per delta\n", first);
    std::printf("median last 1000:          %.2f us per delta\n", last);
    std::printf("total:                     %.1f ms (%.2f us per delta)\n", totalNs / 1e6,
                totalNs / 1e3 / deltaCount);
    // The figures, last, one per line (goal for the ratio: at most 1.5).
    std::printf("median_us first1000_delta %.2f\n", first);
    std::printf("median_us last1000_delta %.2f\n", last);
    std::printf("ratio last1000_vs_first1000_deltas %.2f\n", last / first);
    constexpr int paneDeltas = 2000;
    const PaneFigures pane = throughThePane(paneDeltas);
    std::printf("through the pane:          %d deltas sent over %d ms, taken in and shown in %.0f ms (the "
                "last one %.1f ms late), the reply rendered %d times\n",
                paneDeltas, paneDeltas - 1, pane.wallMs, pane.lastLateMs, pane.renders);
    std::printf("goal: ms pane_ui_cpu_per_delta <= 0.5\n");
    std::printf("ms pane_ui_cpu_per_delta %.3f\n", pane.cpuMsPerDelta);
    return replyLength == 40 * deltaCount ? 0 : 1;
}
