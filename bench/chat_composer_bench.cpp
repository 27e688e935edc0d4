// Chat pane cost against chat size: one workspace chat shows a short chat (10 messages), another a
// long one (2,000); both get the same keystrokes in the composer and the same streamed deltas, each
// measured with the event loop's follow-up work. A delta is counted with the render it causes: the
// transcript shows a message's changes once a frame, so after each delta the loop runs (sleeping, not
// counted) until the transcript's pass that shows it has run and what it posted (layout, paint) is
// done; the figure is the time the window's thread spent on the delta and on those turns. Prints the
// median per event for each and the ratio long/short: a cost that does not grow with the chat keeps
// the ratio near 1.

#include "chat/SidecarEngineLink.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"

#include "TurnTimingApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return double(nanos[nanos.size() / 2]) / 1000.0;
}

struct Pane
{
    WorkspaceChatView* view;
    ChatSession* session;
};

Pane makePane(const AppStores& stores, const ViewFlag& resizing, ChatEngineLink& link, const QString& folder,
              int messages)
{
    QDir().mkpath(folder);
    const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
    ChatSession* session = stores.sessions->ensureCurrentSession(workspace);
    QList<ChatMessage> list;
    for (int i = 0; i < messages; ++i)
        list.append(ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                      QStringLiteral("Message %1 with a little text to wrap").arg(i)));
    session->setMessages(list);
    auto* view = new WorkspaceChatView(workspace, stores, resizing, link);
    view->resize(900, 700);
    view->show();
    QApplication::processEvents();
    session->beginTurn(QStringLiteral("go"), QStringLiteral("turn"));
    session->beginStreaming(QStringLiteral("turn"));
    QApplication::processEvents();
    return {view, session};
}

std::vector<qint64> keystrokes(Pane pane, int count)
{
    std::vector<qint64> out;
    ComposerEdit* edit = pane.view->composer();
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(edit, &release);
        QApplication::processEvents();
        out.push_back(timer.nsecsElapsed());
    }
    return out;
}

// Whether a recorded turn is the transcript's pass that shows the session's changes.
bool isTranscriptPass(const TurnTimingApplication::Turn& turn)
{
    return turn.what.contains(QLatin1String("TranscriptPane sync"));
}

// Each delta with the render it causes: the delta itself, then every turn of the loop until the
// transcript's pass has run, and the turns that deliver what the pass posted. The time the loop sleeps
// until the frame is due is not counted.
std::vector<qint64> deltas(TurnTimingApplication& app, Pane pane, int count, int* unrendered)
{
    std::vector<qint64> out;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        app.record(true);
        timer.start();
        pane.session->appendAssistantDelta(QStringLiteral("word "), QStringLiteral("turn"));
        const qint64 delta = timer.nsecsElapsed();
        const auto rendered = [&] {
            return std::any_of(app.turns().cbegin(), app.turns().cend(), isTranscriptPass);
        };
        QTimer giveUp; // wakes the loop should no pass come
        giveUp.setSingleShot(true);
        giveUp.start(1000);
        while (!rendered() && giveUp.isActive())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!rendered())
            ++*unrendered;
        QApplication::processEvents(); // the layout and paint the pass posted
        app.record(false);
        qint64 turns = 0;
        for (const TurnTimingApplication::Turn& turn : app.turns())
            turns += qint64(turn.ms * 1e6);
        out.push_back(delta + turns);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    TurnTimingApplication app(argc, argv);
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    WorkspaceStore workspaces(settings);
    SessionManager sessions(settings);
    SecretStore::Options secretOptions;
    secretOptions.fileOnly = true;
    secretOptions.fallbackFolder = dir.filePath(QStringLiteral("keys"));
    SecretStore secrets(secretOptions);
    APIKeyStore keys(secrets);
    KavriAccountStore account(AppConfig{});
    ModelAccessStore access(settings, ModelAccessStore::Hosted::unavailable);
    AppNavigationStore navigation;
    SidecarController sidecar(sessions, keys, workspaces, navigation);
    SidecarEngineLink link(sidecar);
    const AppStores stores{&settings, &workspaces, &sessions,   &keys,
                           &account,  &access,     &navigation, &sidecar};
    ViewFlag resizing;

    const Pane small = makePane(stores, resizing, link, dir.filePath(QStringLiteral("short")), 10);
    const Pane large = makePane(stores, resizing, link, dir.filePath(QStringLiteral("long")), 2000);
    constexpr int count = 400;
    // Interleaved rounds, so both feel the same machine load.
    std::vector<qint64> keysSmall, keysLarge, deltasSmall, deltasLarge;
    int unrendered = 0;
    for (int round = 0; round < 4; ++round) {
        for (qint64 v : keystrokes(small, count / 4))
            keysSmall.push_back(v);
        for (qint64 v : keystrokes(large, count / 4))
            keysLarge.push_back(v);
        for (qint64 v : deltas(app, small, count / 4, &unrendered))
            deltasSmall.push_back(v);
        for (qint64 v : deltas(app, large, count / 4, &unrendered))
            deltasLarge.push_back(v);
    }
    const double ks = medianMicros(keysSmall), kl = medianMicros(keysLarge);
    const double ds = medianMicros(deltasSmall), dl = medianMicros(deltasLarge);
    if (unrendered > 0)
        std::printf("%d deltas were not shown by a transcript pass within a second\n", unrendered);
    std::printf("median_us composer_keystroke_short_chat %.1f\n", ks);
    std::printf("median_us composer_keystroke_long_chat %.1f\n", kl);
    std::printf("(a delta: the delta and the transcript pass that shows it, with its layout and paint)\n");
    std::printf("median_us plain_transcript_delta_short_chat %.1f\n", ds);
    std::printf("median_us plain_transcript_delta_long_chat %.1f\n", dl);
    std::printf("ratio composer_keystroke_long_over_short %.2f\n", kl / ks);
    std::printf("ratio plain_transcript_delta_long_over_short %.2f\n", dl / ds);
    delete small.view;
    delete large.view;
    return 0;
}
