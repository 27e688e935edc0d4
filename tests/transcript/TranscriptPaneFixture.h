#pragma once

#include "PlainTranscriptRowFactory.h"
#include "components/ThinScroller.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "theme/UiFont.h"
#include "transcript/CopyActionButton.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/ScrollToBottomButton.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

// Plain rows that remember the streaming flag each message row was last given. A reply's row has a
// "Copy response" button whose returns to idle wait until the test runs them.
class RecordingFactory final : public TranscriptRowFactory
{
public:
    PlainTranscriptRowFactory plain;
    QHash<QUuid, bool> streaming;
    QHash<QUuid, int> created;
    QList<QUuid> order;
    // Every update of a tool group: where its run was read from, how long it was, what changed.
    struct GroupUpdate
    {
        const ChatMessage* data;
        int count;
        int changedIndex;
    };
    QList<GroupUpdate> groupUpdates;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> pendingResets;

    void runPendingResets()
    {
        for (auto& [context, job] : std::exchange(pendingResets, {})) {
            if (context)
                job();
        }
    }

    QWidget* createMessageRow(const ChatMessage& m, bool s, TranscriptRowEvents& e, QWidget* p) override
    {
        streaming[m.id] = s;
        ++created[m.id];
        order << m.id;
        QWidget* row = plain.createMessageRow(m, s, e, p);
        if (m.role == ChatMessage::Role::assistant) {
            auto* copy = new CopyActionButton(m.content, QStringLiteral("Copy response"),
                                              QStringLiteral("Copy response"), 2.0, 12, row);
            copy->setObjectName(QStringLiteral("copyResponse"));
            copy->setCopier([](const QString&) { return std::optional<PasteboardCopy::Error>(); });
            copy->setScheduler([this](int, QObject* context, std::function<void()> job) {
                pendingResets.append({QPointer<QObject>(context), std::move(job)});
            });
        }
        return row;
    }
    void updateMessageRow(QWidget* row, const ChatMessage& m, bool s) override
    {
        streaming[m.id] = s;
        plain.updateMessageRow(row, m, s);
    }
    QWidget* createToolGroup(std::span<const ChatMessage> m, TranscriptRowEvents& e, TranscriptKeptState& k,
                             QWidget* p) override
    {
        order << m.front().id;
        return plain.createToolGroup(m, e, k, p);
    }
    void updateToolGroup(QWidget* row, std::span<const ChatMessage> m, int changed) override
    {
        groupUpdates.append({m.data(), int(m.size()), changed});
        plain.updateToolGroup(row, m, changed);
    }
    QWidget* createActivityIndicator(const QString& t, QWidget* p) override
    {
        return plain.createActivityIndicator(t, p);
    }
    void updateActivityIndicator(QWidget* i, const QString& t) override
    {
        plain.updateActivityIndicator(i, t);
    }
    int estimateMessageRow(const ChatMessage& m, int w) const override
    {
        return plain.estimateMessageRow(m, w);
    }
    int estimateToolGroup(std::span<const ChatMessage> m, bool e, int w) const override
    {
        return plain.estimateToolGroup(m, e, w);
    }
};

inline ChatMessage tool(const QString& name)
{
    return ChatMessage::make(ChatMessage::Role::toolCall, QString(),
                             ToolInvocation{name, name, ToolInvocation::State::completed,
                                            QStringLiteral("{}"), QStringLiteral("done"), std::nullopt,
                                            std::nullopt});
}

// `pairs` user/assistant exchanges, each assistant reply a few lines long, with a two-call tool group
// after every fifth reply.
inline QList<ChatMessage> history(int pairs)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << ChatMessage::make(ChatMessage::Role::user, QStringLiteral("Question %1").arg(i));
        messages << ChatMessage::make(
            ChatMessage::Role::assistant,
            QStringLiteral("Answer %1, first line.\nSecond line of the answer.\nThird.").arg(i));
        if (i % 5 == 4)
            messages << tool(QStringLiteral("read-%1").arg(i)) << tool(QStringLiteral("grep-%1").arg(i));
    }
    return messages;
}

// A transcript pane showing a workspace's current tab, as the chat shows it, with rows that record
// what they were given; each test function gets a fresh one (setUp in init, tearDown in cleanup).
class TranscriptPaneFixture : public QObject
{
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<SessionManager> m_sessions;
    std::shared_ptr<RecordingFactory> m_factory;
    std::unique_ptr<TranscriptPane> m_pane;
    Workspace m_workspace;
    bool m_reduceMotion = true;

    ChatSession* session() const { return m_pane->session(); }
    TranscriptScrollArea* area() const { return m_pane->scrollArea(); }
    int offset() const { return area()->verticalScrollBar()->value(); }
    int maxOffset() const { return area()->verticalScrollBar()->maximum(); }

    // A pane of the transcript's own rows (not the recording ones) for the same chat, shown at
    // 640 x 480; false when its window never showed.
    bool showWithOwnRows(ChatSession* chat)
    {
        m_pane = std::make_unique<TranscriptPane>([] { return true; });
        m_pane->resize(640, 480);
        m_pane->setSession(chat);
        m_pane->show();
        return QTest::qWaitForWindowExposed(m_pane.get());
    }
    // Lets deferred work run and the pane sync until nothing is left to do (a long transcript's
    // rows included).
    void settle()
    {
        for (int i = 0; i < 6 || m_pane->isBuildingRows(); ++i) {
            QCoreApplication::processEvents();
            m_pane->sync();
        }
    }
    // Plain exchanges: `count` messages, a user's question and a reply in turn.
    static QList<ChatMessage> exchanges(int count)
    {
        QList<ChatMessage> messages;
        for (int i = 0; i < count; ++i)
            messages << ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                          QStringLiteral("Message %1\nwith a second line.").arg(i));
        return messages;
    }
    // Every row in or near the view is shown (the others may wait until the view comes near).
    void verifyRowsNearViewShown()
    {
        const int h = area()->viewport()->height();
        for (int i = 0; i < m_pane->content()->rowCount(); ++i) {
            QWidget* row = m_pane->content()->rowAt(i);
            const int y = *m_pane->content()->rowTop(row) - offset();
            if (y + row->height() >= 0 && y < h)
                QVERIFY2(!row->isHidden(), qPrintable(QStringLiteral("row %1 at %2").arg(i).arg(y)));
        }
    }
    // Every item has exactly one row, made once, in the items' order, top to bottom; those in view
    // are shown, also once the view moves to the top.
    void verifyAllRowsBuilt()
    {
        const QList<TranscriptItem>& items = m_pane->items();
        QCOMPARE(m_pane->content()->rowCount(), int(items.size()));
        int previousTop = -1;
        for (int i = 0; i < items.size(); ++i) {
            QWidget* row = m_pane->content()->rowAt(i);
            QCOMPARE(row, m_pane->rowForID(items.at(i).id));
            QCOMPARE(m_factory->created.value(items.at(i).id), 1);
            QVERIFY(*m_pane->rowTop(items.at(i).id) > previousTop);
            previousTop = *m_pane->rowTop(items.at(i).id);
        }
        verifyRowsNearViewShown();
        area()->verticalScrollBar()->setValue(0);
        verifyRowsNearViewShown();
        area()->verticalScrollBar()->setValue(maxOffset() / 2);
        verifyRowsNearViewShown();
    }
    int viewportY(const QUuid& id) const { return *m_pane->rowTop(id) - offset(); }
    // Every item the viewport shows has its row, shown where the item is; nothing else is asked for.
    void verifyBuiltRowsInView()
    {
        const int h = area()->viewport()->height();
        for (const TranscriptItem& item : m_pane->items()) {
            const int y = viewportY(item.id);
            if (y >= h)
                break;
            QWidget* row = m_pane->rowForID(item.id);
            if (y + (row ? row->height() : 0) < 0)
                continue;
            QVERIFY2(row && !row->isHidden(), qPrintable(QStringLiteral("item at %1").arg(y)));
            QCOMPARE(row->y(), *m_pane->rowTop(item.id));
        }
    }

    void wheel(int dx, int dy)
    {
        QWidget* vp = area()->viewport();
        const QPointF pos(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent event(pos, vp->mapToGlobal(pos), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &event);
    }

    // A long chat, then the user sends a message: it ends pinned. Returns the user message's id.
    QUuid submitInLongChat()
    {
        session()->setMessages(history(30));
        settle();
        m_pane->armPinForSubmit();
        session()->beginTurn(QStringLiteral("A new question"), QStringLiteral("turn-1"));
        settle();
        return session()->messages().last().id;
    }

    void setUp()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<AppSettings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_sessions = std::make_unique<SessionManager>(*m_settings);
        m_factory = std::make_shared<RecordingFactory>();
        m_workspace = Workspace::forFolder(QUrl::fromLocalFile(m_dir.path()));
        m_reduceMotion = true;
        m_pane = std::make_unique<TranscriptPane>([this] { return m_reduceMotion; }, m_factory);
        m_pane->resize(640, 480);
        // The pane shows the workspace's current tab, told of every change as the chat tells it.
        const auto showCurrent = [this] {
            m_pane->setSession(m_sessions->ensureCurrentSession(m_workspace));
        };
        connect(m_sessions.get(), &SessionManager::currentSessionChanged, m_pane.get(), showCurrent);
        connect(m_sessions.get(), &SessionManager::sessionsChanged, m_pane.get(), showCurrent);
        showCurrent();
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
        settle();
    }

    void tearDown()
    {
        // The rows' pending events go first: a pane of thousands of rows is then deleted without
        // searching the event queue for each of them.
        QCoreApplication::sendPostedEvents();
        m_pane.reset();
        m_sessions.reset();
        m_settings.reset();
    }
};
