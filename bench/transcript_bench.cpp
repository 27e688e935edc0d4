// Transcript rows under streaming: a chat with N earlier rows (user messages, Markdown replies with
// code, tool groups), then a 20 KB reply with two code blocks arrives in 400 deltas through the
// session exactly as the engine link applies them. Each delta is timed until the rows have updated,
// the posted layout work has run and the visible part of the transcript has been painted.
// These are printed as the rows' own cost, not as figures.
//
// The figures: the same through the whole transcript pane with the submitted message pinned (rows,
// scroll container, pin), each delta timed by the wall clock until the pane has repainted it (per
// delta at 1,000 rows against 10 rows, the last 100 deltas against the first 100, the p95 at 1,000
// rows), and scrolling a transcript of 10, 1,000 and 10,000 rows from its top to its bottom in 100
// steps (a hundredth of the range each, as dragging the scroll bar's thumb down does), a frame apart:
// the figure is the UI thread's processor time over the whole scroll, the timers and slices the steps
// start included, per step.

#include "EventWait.h"
#include "StallMeter.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarInbound.h"
#include "engine/TranscriptReader.h"
#include "platform/AppSettings.h"
#include "transcript/MessageRow.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"
#include "transcript/tools/ToolActivityGroupView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int columnWidth = 900;
constexpr int viewportHeight = 800;

// A column that stacks rows at their height for the width and moves only the rows below one that
// changed height; it stands in for the transcript's scroll container so that the rows' own cost is
// what is measured.
class BenchColumn final : public QWidget
{
public:
    void append(QWidget* row)
    {
        row->setParent(this);
        m_rows.push_back(row);
        m_heights.push_back(0);
        remeasure(int(m_rows.size()) - 1);
        row->show();
    }

    void remeasure(int index)
    {
        QWidget* row = m_rows[std::size_t(index)];
        const int h = row->heightForWidth(columnWidth);
        int y = index == 0 ? 0 : m_rows[std::size_t(index - 1)]->geometry().bottom() + 1;
        if (row->geometry() != QRect(0, y, columnWidth, h))
            row->setGeometry(0, y, columnWidth, h);
        const bool heightChanged = m_heights[std::size_t(index)] != h;
        m_heights[std::size_t(index)] = h;
        if (heightChanged) {
            for (std::size_t i = std::size_t(index) + 1; i < m_rows.size(); ++i) {
                y += m_heights[i - 1];
                m_rows[i]->move(0, y);
            }
        }
        const int total = m_rows.back()->geometry().bottom() + 1;
        if (height() != total)
            resize(columnWidth, total);
    }

    int indexOf(QWidget* row) const
    {
        // The streamed row is the last; search from the end.
        for (int i = int(m_rows.size()) - 1; i >= 0; --i)
            if (m_rows[std::size_t(i)] == row)
                return i;
        return -1;
    }

private:
    std::vector<QWidget*> m_rows;
    std::vector<int> m_heights;
};

QString replyText()
{
    QString text =
        QStringLiteral("## Plan\n\nHere is what changes, step by step, with the code at the end.\n\n");
    QString prose;
    for (int i = 0; i < 40; ++i)
        prose += QStringLiteral("- Step %1: update the **parser** so that `value_%1` keeps its text, "
                                "then [check](https://example.com/%1) the result.\n")
                     .arg(i);
    text += prose.left(4800) + QStringLiteral("\n```python\n");
    for (int i = 0; i < 60; ++i)
        text +=
            QStringLiteral("def handler_%1(event):\n    return {\"id\": %1, \"ok\": True}  # step\n").arg(i);
    text += QStringLiteral("```\n\nThen the client side:\n\n```js\n");
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("export const f%1 = (x) => x * %1; // multiply\n").arg(i);
    text += QStringLiteral("```\n\n");
    for (int i = 0; text.size() < 20000; ++i) {
        text += QStringLiteral("A closing paragraph that explains the trade-offs in plain words. ");
        if (i % 8 == 7)
            text += QStringLiteral("\n\n"); // paragraphs of a few sentences, as replies have
    }
    return text.left(20000);
}

QList<ChatMessage> priorMessages(int rows)
{
    QList<ChatMessage> messages;
    int made = 0;
    for (int i = 0; made < rows; ++i) {
        switch (i % 3) {
        case 0:
            messages.append(ChatMessage::make(ChatMessage::Role::user,
                                              QStringLiteral("Question %1: how does it work?").arg(i)));
            break;
        case 1:
            messages.append(ChatMessage::make(
                ChatMessage::Role::assistant,
                QStringLiteral(
                    "It works like **this**:\n\n1. First\n2. Second\n\n```sh\nmake -j4 target_%1\n```\nDone.")
                    .arg(i)));
            break;
        case 2:
            for (int t = 0; t < 2; ++t) {
                ToolInvocation inv;
                inv.id = QStringLiteral("call_%1_%2").arg(i).arg(t);
                inv.name = t == 0 ? QStringLiteral("bash") : QStringLiteral("read_file");
                inv.state = ToolInvocation::State::completed;
                inv.input = t == 0 ? QStringLiteral("{\"command\":\"ls -la\"}")
                                   : QStringLiteral("{\"path\":\"src/a.cpp\"}");
                inv.output = QStringLiteral("total 0\n");
                messages.append(ChatMessage::make(ChatMessage::Role::toolCall, QString(), inv));
            }
            break;
        }
        ++made;
    }
    return messages;
}

struct Run
{
    std::vector<double> msPerDelta;    // wall clock
    std::vector<double> cpuMsPerDelta; // the UI thread's processor time: steady on a busy machine
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

Run run(int priorRows)
{
    const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/site")));
    ChatSession session(workspace, QStringLiteral("bench-session"), ChatModel::all().first());
    session.setMessages(priorMessages(priorRows));

    QScrollArea area;
    area.setWidgetResizable(false);
    area.resize(columnWidth + 20, viewportHeight);
    auto* column = new BenchColumn;
    column->resize(columnWidth, 10);
    area.setWidget(column);

    QHash<QUuid, QWidget*> rowByMessage;
    QHash<QUuid, ToolActivityGroupView*> groupByMessage;
    auto hook = [column](QWidget* row) {
        if (auto* m = qobject_cast<MessageRow*>(row))
            QObject::connect(m, &MessageRow::contentHeightChanged, column,
                             [column, m] { column->remeasure(column->indexOf(m)); });
        if (auto* g = qobject_cast<ToolActivityGroupView*>(row))
            QObject::connect(g, &ToolActivityGroupView::expandedChanged, column,
                             [column, g] { column->remeasure(column->indexOf(g)); });
    };
    // Runs of tool messages become one group, as the transcript groups them.
    const auto& messages = session.messages();
    for (qsizetype i = 0; i < messages.size();) {
        if (messages[i].toolInvocation) {
            QList<ChatMessage> run;
            while (i < messages.size() && messages[i].toolInvocation)
                run.append(messages[i++]);
            auto* group = new ToolActivityGroupView(run);
            for (const auto& m : run)
                groupByMessage.insert(m.id, group);
            hook(group);
            column->append(group);
            continue;
        }
        auto* row = new MessageRow(messages[i], false);
        rowByMessage.insert(messages[i].id, row);
        hook(row);
        column->append(row);
        ++i;
    }

    QObject::connect(&session, &ChatSession::messageAppended, column, [&](int index) {
        const ChatMessage& m = session.messages()[index];
        auto* row = new MessageRow(m, session.turnStatus() == ChatTurnStatus::streaming &&
                                          m.role == ChatMessage::Role::assistant);
        rowByMessage.insert(m.id, row);
        hook(row);
        column->append(row);
    });
    QObject::connect(&session, &ChatSession::messageChanged, column, [&](int index) {
        const ChatMessage& m = session.messages()[index];
        if (auto* row = qobject_cast<MessageRow*>(rowByMessage.value(m.id)))
            row->setMessage(m, session.turnStatus() == ChatTurnStatus::streaming);
    });

    area.show();
    QCoreApplication::processEvents();

    const QString turnID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    session.beginTurn(QStringLiteral("Write the change"), turnID);
    session.beginStreaming(turnID);
    QCoreApplication::processEvents();

    const QString reply = replyText();
    constexpr int deltas = 400;
    const int piece = int(reply.size()) / deltas;
    std::vector<QString> wire;
    for (int d = 0; d < deltas; ++d) {
        const QString text = d == deltas - 1 ? reply.mid(d * piece) : reply.mid(d * piece, piece);
        QJsonObject o{{"type", "assistant_delta"},
                      {"workspaceId", workspace.id},
                      {"sessionId", session.sessionID()},
                      {"turnId", turnID},
                      {"text", text}};
        wire.push_back(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }

    Run result;
    QElapsedTimer timer;
    for (const QString& text : wire) {
        timer.start();
        const double cpuStart = threadCpuMs();
        const auto message = SidecarInbound::decode(text);
        if (const auto* delta = message ? message->as<SidecarInbound::AssistantDelta>() : nullptr)
            session.appendAssistantDelta(delta->text, delta->turnID);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.viewport()->repaint(); // paints what is on screen, as a frame would
        result.msPerDelta.push_back(timer.nsecsElapsed() / 1e6);
        result.cpuMsPerDelta.push_back(threadCpuMs() - cpuStart);
    }
    session.finishTurn(turnID);
    return result;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

double median(const std::vector<double>& v)
{
    return percentile(v, 0.5);
}

} // namespace

// Figures through the whole pane.
namespace paneFigures {

double median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0;
}

double percentile(std::vector<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))]);
}

// A shown pane over a session holding `rows` earlier messages (users' questions and multi-line
// replies, taking turns).
struct PaneRig
{
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<TranscriptPane> pane;
    ChatSession* session = nullptr;

    explicit PaneRig(int rows, int replyParagraphs = 1)
    {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings.ini")));
        sessions = std::make_unique<SessionManager>(*settings);
        const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(dir.path()));
        pane = std::make_unique<TranscriptPane>([] { return true; });
        pane->resize(900, 760);
        session = sessions->ensureCurrentSession(workspace);
        pane->setSession(session);
        pane->show();
        QList<ChatMessage> messages;
        for (int i = 0; i < rows; ++i) {
            if (i % 2 == 0)
                messages << ChatMessage::make(ChatMessage::Role::user,
                                              QStringLiteral("Question number %1?").arg(i));
            else
                messages << ChatMessage::make(
                    ChatMessage::Role::assistant,
                    QStringLiteral("Reply %1. It runs over a few lines so that every row wraps like a real "
                                   "answer would, with a second sentence for good measure.\n\nAnd another "
                                   "paragraph.")
                        .arg(i)
                        .repeated(replyParagraphs));
        }
        session->setMessages(messages);
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4 || pane->isBuildingRows() || pane->isBuildingAhead(); ++i) {
            QCoreApplication::processEvents();
            pane->sync();
        }
    }
};

// A saved chat of about `bytes`: questions and 900-character replies, as the engine writes them.
QByteArray savedChat(qsizetype bytes)
{
    QByteArray data;
    const QByteArray reply = QByteArray("A reply that runs over a few lines, as replies do. ").repeated(18);
    for (int turn = 0; data.size() < bytes; ++turn) {
        data += QStringLiteral(R"({"type":"user","message":{"content":"Question %1"}})").arg(turn).toUtf8() +
                '\n';
        data += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + reply + R"("}]}})" +
                '\n';
    }
    return data;
}

// The longest gap, in milliseconds, between ticks of a 5 ms timer on the UI thread from a 10 MB chat
// being opened in a shown pane (its messages already read, as the session manager reads them off
// the UI thread) until the pane has taken in every item of that chat, built the rows in view and
// painted them (the rest are built as the view reaches them).
double longestStallOpening10MB()
{
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    SessionManager sessions(settings);
    const Workspace workspace = Workspace::forFolder(QUrl::fromLocalFile(dir.path()));
    const QString path = dir.filePath(QStringLiteral("big.jsonl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(savedChat(10 * 1024 * 1024));
    }
    const QList<ChatMessage> messages = TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path));
    TranscriptPane pane([] { return false; });
    pane.resize(900, 760);
    // As the chat does: the pane is told of every change of the current tab.
    QObject::connect(&sessions, &SessionManager::currentSessionChanged, &pane,
                     [&] { pane.setSession(sessions.ensureCurrentSession(workspace)); });
    pane.setSession(sessions.ensureCurrentSession(workspace));
    pane.show();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();

    // What the user sees once it is open: every item of the chat, its end built and on screen.
    const int expectedItems = int(TranscriptItem::build(messages).size());
    QElapsedTimer clock;
    clock.start();
    const double longest = StallMeter::longestStallMs(
        [&] { sessions.openSession(QStringLiteral("big"), workspace, messages); },
        [&] {
            if (!pane.session() || pane.session()->sessionID() != QLatin1String("big") ||
                pane.isBuildingRows() || pane.items().size() != expectedItems ||
                pane.content()->rowCount() != expectedItems)
                return false;
            // The rows at its end are built and in view; the 50 ms after let them be painted.
            const QScrollBar* shown = pane.scrollArea()->verticalScrollBar();
            return pane.content()->column().builtCount() > 0 && shown->value() == shown->maximum();
        },
        50);
    const QScrollBar* bar = pane.scrollArea()->verticalScrollBar();
    std::printf("10 MB chat: %lld messages, %d items, all taken in in %lld ms (%d rows built), %s\n",
                static_cast<long long>(messages.size()), pane.content()->rowCount(),
                static_cast<long long>(clock.elapsed()), pane.content()->column().builtCount(),
                bar->value() == bar->maximum() ? "showing its end" : "NOT showing its end");
    return longest;
}

// The bench's realistic reply (a heading, a list with links and inline code, two code blocks, closing
// paragraphs) cut into `deltas` pieces as the engine streams it.
std::vector<QString> realisticDeltas(int deltas)
{
    const QString reply = replyText();
    const qsizetype piece = reply.size() / deltas;
    std::vector<QString> pieces;
    for (int d = 0; d < deltas; ++d)
        pieces.push_back(d == deltas - 1 ? reply.mid(d * piece) : reply.mid(d * piece, piece));
    return pieces;
}

// Nanoseconds per delta, the submitted message pinned while the reply streams below it: plain streamed
// words, or the given pieces.
std::vector<qint64> pinnedDeltaCosts(int rows, int deltas, const std::vector<QString>& pieces = {})
{
    PaneRig rig(rows);
    const QString turn = QStringLiteral("bench-turn");
    rig.pane->armPinForSubmit();
    rig.session->beginTurn(QStringLiteral("Please write a long answer."), turn);
    rig.settle();
    rig.session->appendAssistantDelta(QStringLiteral("Sure. "), turn);
    rig.settle();
    std::vector<qint64> costs;
    costs.reserve(deltas);
    QElapsedTimer timer;
    for (int i = 0; i < deltas; ++i) {
        const QString text = !pieces.empty() ? pieces[std::size_t(i) % pieces.size()]
                             : i % 12 == 11  ? QStringLiteral("end of a sentence.\n\n")
                                             : QStringLiteral("some streamed words ");
        timer.start();
        rig.session->appendAssistantDelta(text, turn);
        rig.pane->sync();
        QCoreApplication::processEvents();
        rig.pane->repaint();
        costs.push_back(timer.nsecsElapsed());
    }
    if (!rig.pane->pinModel().pinnedMessageID())
        std::fprintf(stderr, "warning: the submitted message was not pinned (%d rows)\n", rows);
    return costs;
}

// Lets the event loop run, idle, for `ms`: the rest of a frame while the user scrolls on.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What scrolling a transcript cost: the wall clock per step to the repainted pane, and the UI thread's
// processor time per step over the whole scroll, from the first step until the pane has nothing left
// to build, the idle frames between the steps (where the timers a step starts run) included. The
// longest step is the one a user notices: its processor time from the step until the next one, the
// work it left for the idle frame after it included (the last step's until nothing is left to build).
struct ScrollCosts
{
    std::vector<qint64> wallNs;
    double cpuMsPerStep = 0;
    double longestStepCpuMs = 0;
};

// The transcript from its top to its bottom in 100 steps, each a hundredth of the range; with `passes`
// 2, the second trip (rows already built and painted once) is measured instead of the first. As
// between the frames of a user's scrolling, the event loop runs idle for the rest of a 60 Hz frame
// after each step.
ScrollCosts scrollStepCosts(int rows, int passes = 1)
{
    constexpr int frameMs = 16;
    constexpr int steps = 100;
    // Replies long enough that even 10 rows scroll.
    PaneRig rig(rows, 6);
    QScrollBar* bar = rig.pane->scrollArea()->verticalScrollBar();
    bar->setValue(0);
    rig.settle();
    // The range is read at each step: rows built on the way may turn out taller or shorter than their
    // estimates.
    const auto step = [&](int i) { bar->setValue(int(qint64(bar->maximum()) * (i + 1) / steps)); };
    for (int pass = 1; pass < passes; ++pass) {
        for (int i = 0; i < steps; ++i) {
            step(i);
            QCoreApplication::processEvents();
            rig.pane->repaint();
        }
        bar->setValue(0);
        rig.settle();
    }
    ScrollCosts costs;
    QElapsedTimer timer;
    int stepHeight = 0;
    const double cpuStart = threadCpuMs();
    double stepStart = cpuStart;
    for (int i = 0; i < steps; ++i) {
        if (i > 0) {
            const double now = threadCpuMs();
            costs.longestStepCpuMs = std::max(costs.longestStepCpuMs, now - stepStart);
            stepStart = now;
        }
        timer.start();
        const int before = bar->value();
        step(i);
        stepHeight = std::max(stepHeight, bar->value() - before);
        QCoreApplication::sendPostedEvents();
        rig.pane->repaint();
        const qint64 cost = timer.nsecsElapsed();
        costs.wallNs.push_back(cost);
        idleFor(std::max(0, frameMs - int(cost / 1'000'000)));
    }
    // Asleep between events: a polling wait would add its own processor time to the steps'.
    if (!EventWait::until([&] { return !rig.pane->isBuildingRows() && !rig.pane->isBuildingAhead(); },
                          60'000))
        std::fprintf(stderr, "warning: still building rows a minute after the scroll (%d rows)\n", rows);
    const double cpuEnd = threadCpuMs();
    costs.longestStepCpuMs = std::max(costs.longestStepCpuMs, cpuEnd - stepStart);
    costs.cpuMsPerStep = (cpuEnd - cpuStart) / steps;
    std::printf("scroll, %d rows: %d steps of up to %d px in a %d px viewport over a %d px range, %s, "
                "%d rows built at the end\n",
                rows, steps, stepHeight, rig.pane->scrollArea()->viewport()->height(), bar->maximum(),
                bar->value() == bar->maximum() ? "at the end" : "NOT at the end",
                rig.pane->content()->column().builtCount());
    return costs;
}

void transcriptScrollFigures()
{
    constexpr int deltas = 400;
    // Warm-up: fonts, glyph caches and style resources.
    pinnedDeltaCosts(10, 50);

    const std::vector<qint64> small = pinnedDeltaCosts(10, deltas);
    const std::vector<qint64> large = pinnedDeltaCosts(1000, deltas);
    const std::vector<qint64> realistic = pinnedDeltaCosts(1000, deltas, realisticDeltas(deltas));
    // Rounds of the three sizes, in turns which goes first; each ratio is the median of its rounds', so
    // that a slow moment of the shared machine weighs on the round it falls in.
    constexpr int rounds = 3;
    std::vector<double> smallMs, largeMs, hugeMs, largeRatios, hugeRatios;
    std::vector<double> smallLongest, largeLongest, hugeLongest;
    ScrollCosts scrollSmall, scrollLarge, scrollHuge;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            scrollSmall = scrollStepCosts(10);
            scrollLarge = scrollStepCosts(1000);
            scrollHuge = scrollStepCosts(10000);
        } else {
            scrollHuge = scrollStepCosts(10000);
            scrollLarge = scrollStepCosts(1000);
            scrollSmall = scrollStepCosts(10);
        }
        smallMs.push_back(scrollSmall.cpuMsPerStep);
        largeMs.push_back(scrollLarge.cpuMsPerStep);
        hugeMs.push_back(scrollHuge.cpuMsPerStep);
        smallLongest.push_back(scrollSmall.longestStepCpuMs);
        largeLongest.push_back(scrollLarge.longestStepCpuMs);
        hugeLongest.push_back(scrollHuge.longestStepCpuMs);
        largeRatios.push_back(scrollLarge.cpuMsPerStep / scrollSmall.cpuMsPerStep);
        hugeRatios.push_back(scrollHuge.cpuMsPerStep / scrollSmall.cpuMsPerStep);
    }
    const ScrollCosts scrollLargeAgain = scrollStepCosts(1000, 2);

    const double first100 = median({large.begin(), large.begin() + 100});
    const double last100 = median({large.end() - 100, large.end()});
    std::printf("pinned delta, 10 rows:      median %.1f us\n", median(small) / 1000);
    std::printf("pinned delta, 1000 rows:    median %.1f us, first 100 %.1f us, last 100 %.1f us\n",
                median(large) / 1000, first100 / 1000, last100 / 1000);
    std::printf("last round:\n");
    std::printf(
        "scroll step, 10 rows:       median wall %.1f us, UI thread %.3f ms per step, longest %.3f ms\n",
        median(scrollSmall.wallNs) / 1000, scrollSmall.cpuMsPerStep, scrollSmall.longestStepCpuMs);
    std::printf(
        "scroll step, 1000 rows:     median wall %.1f us, UI thread %.3f ms per step, longest %.3f ms "
        "(second trip %.1f us, %.3f ms, longest %.3f ms)\n",
        median(scrollLarge.wallNs) / 1000, scrollLarge.cpuMsPerStep, scrollLarge.longestStepCpuMs,
        median(scrollLargeAgain.wallNs) / 1000, scrollLargeAgain.cpuMsPerStep,
        scrollLargeAgain.longestStepCpuMs);
    std::printf(
        "scroll step, 10000 rows:    median wall %.1f us, UI thread %.3f ms per step, longest %.3f ms\n",
        median(scrollHuge.wallNs) / 1000, scrollHuge.cpuMsPerStep, scrollHuge.longestStepCpuMs);
    std::printf("pinned delta, 1000 rows, realistic reply: median %.1f us\n", median(realistic) / 1000);
    std::printf("goal: ratio scroll_step_10000_vs_10_rows <= 1.5, ms scroll_step_ui_10000_rows <= 16.7 (a "
                "frame), per-delta ratios <= 1.5, ms p95_per_delta_1000_rows <= 3, "
                "ms p95_per_delta_1000_rows_realistic <= 3\n");
    std::printf("ratio per_delta_1000_vs_10_rows %.2f\n", median(large) / median(small));
    std::printf("ratio last100_vs_first100_deltas %.2f\n", last100 / first100);
    std::printf("ms scroll_step_ui_10_rows %.3f\n", ::median(smallMs));
    std::printf("ms scroll_step_ui_1000_rows %.3f\n", ::median(largeMs));
    std::printf("ms scroll_step_ui_10000_rows %.3f\n", ::median(hugeMs));
    std::printf("ms scroll_step_ui_longest_10_rows %.3f\n", ::median(smallLongest));
    std::printf("ms scroll_step_ui_longest_1000_rows %.3f\n", ::median(largeLongest));
    std::printf("ms scroll_step_ui_longest_10000_rows %.3f\n", ::median(hugeLongest));
    std::printf("ratio scroll_step_1000_vs_10_rows %.2f\n", ::median(largeRatios));
    std::printf("ratio scroll_step_10000_vs_10_rows %.2f\n", ::median(hugeRatios));
    std::printf("ms p95_per_delta_1000_rows %.3f\n", percentile(large, 0.95) / 1e6);
    std::printf("ms p95_per_delta_1000_rows_realistic %.3f\n", percentile(realistic, 0.95) / 1e6);
}

} // namespace paneFigures

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The scroll figures alone: `--scroll-only ROWS` scrolls a transcript of ROWS rows three times.
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--scroll-only"));
        at > 0 && at + 1 < app.arguments().size()) {
        const int rows = app.arguments().at(at + 1).toInt();
        for (int round = 0; round < 3; ++round) {
            const paneFigures::ScrollCosts costs = paneFigures::scrollStepCosts(rows);
            std::printf("ms scroll_step_ui_%d_rows %.3f\n", rows, costs.cpuMsPerStep);
            std::printf("ms scroll_step_ui_longest_%d_rows %.3f\n", rows, costs.longestStepCpuMs);
        }
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--open-only"))) {
        const double stall = paneFigures::longestStallOpening10MB();
        std::printf("ms longest_stall_open_10mb %.0f\n", stall);
        return 0;
    }
    run(10); // warm caches and fonts
    const Run small = run(10);
    const Run large = run(1000);

    const std::vector<double> first(large.cpuMsPerDelta.begin(), large.cpuMsPerDelta.begin() + 100);
    const std::vector<double> last(large.cpuMsPerDelta.end() - 100, large.cpuMsPerDelta.end());
    // The rows' own cost, beside a stand-in column; the figures below are those through the pane.
    std::printf("rows only (stand-in column), processor time of the UI thread per delta of a 20 KB reply:\n");
    std::printf("  10 rows median %.3f ms, 1000 rows median %.3f ms (first 100 %.3f ms, last 100 %.3f ms)\n",
                median(small.cpuMsPerDelta), median(large.cpuMsPerDelta), median(first), median(last));
    std::printf("  wall time at 1000 rows: p50 %.3f ms, p95 %.3f ms\n", percentile(large.msPerDelta, 0.5),
                percentile(large.msPerDelta, 0.95));
    paneFigures::transcriptScrollFigures();
    const double stall = paneFigures::longestStallOpening10MB();
    std::printf("ms longest_stall_open_10mb %.0f\n", stall);
    return 0;
}
