// Streaming cost: 20,000 "assistant_delta" messages of 40 characters each are decoded and applied to
// one session, as the engine link does. Prints the median time per delta for the first and the last
// 1,000 and their ratio: a flat cost keeps the ratio near 1 however long the reply grows.

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarInbound.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    const std::size_t n = nanos.size();
    const double mid = n % 2 ? double(nanos[n / 2]) : (double(nanos[n / 2 - 1]) + double(nanos[n / 2])) / 2.0;
    return mid / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    std::vector<QString> texts;
    texts.reserve(deltaCount);
    for (int i = 0; i < deltaCount; ++i) {
        const QString piece = QStringLiteral("%1 lorem ipsum dolor sit amet, consectetur adipiscing elit")
                                  .arg(i % 100, 2, 10, QLatin1Char('0'));
        texts.push_back(
            QStringLiteral(
                R"({"type":"assistant_delta","workspaceId":"%1","sessionId":"%2","turnId":"%3","text":"%4"})")
                .arg(workspace.id, session->sessionID(), turnID, piece.left(40)));
    }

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
    return replyLength == 40 * deltaCount ? 0 : 1;
}
