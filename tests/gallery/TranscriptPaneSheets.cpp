// The transcript pane in its main states: a long chat with the submitted message pinned and the reply
// streaming below it, the same chat scrolled up (the scroll-to-latest button), an opened tool group,
// a new chat (the empty-state line), and a chat of 2,000 messages at its end, middle and top, with a
// tool group opened, scrolled away from and come back to.
#include "Gallery.h"

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// A tool call whose name fills both of the first two fields, with arguments "{}", result "ok" and
// both optional fields empty.
ChatMessage toolMessage(const QString& name, ToolInvocation::State state)
{
    return ChatMessage::make(ChatMessage::Role::toolCall, QString(),
                             ToolInvocation{name, name, state, QStringLiteral("{}"), QStringLiteral("ok"),
                                            std::nullopt, std::nullopt});
}

// Twelve exchanges of four messages each: a question, two completed tool calls and a reply, 48
// messages in all.
QList<ChatMessage> longChat()
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 12; ++i) {
        messages << ChatMessage::make(
            ChatMessage::Role::user,
            QStringLiteral("Can you look at step %1 of the build script?").arg(i + 1));
        messages << toolMessage(QStringLiteral("read_file"), ToolInvocation::State::completed)
                 << toolMessage(QStringLiteral("grep"), ToolInvocation::State::completed);
        messages << ChatMessage::make(
            ChatMessage::Role::assistant,
            QStringLiteral("Step %1 copies the generated headers before the library is compiled, so a stale "
                           "header can win over a fresh one. Moving the copy after the code generator fixes "
                           "it.")
                .arg(i + 1));
    }
    return messages;
}

// As in the other scenes, dir must come first because settings is built from its path. The pane is
// constructed with a callback that always returns true.
struct Scene
{
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
    SessionManager sessions{settings};
    TranscriptPane pane{[] { return true; }};

    Scene()
    {
        pane.resize(760, 620);
        // The session belongs to a workspace made from a folder URL. The folder itself is not
        // created.
        pane.setSession(sessions.ensureCurrentSession(
            Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/kavri-site")))));
        pane.show();
        settle();
    }
    void settle()
    {
        // Runs at least six passes, and more while the pane is still building rows. Each pass
        // handles pending events and then calls sync.
        for (int i = 0; i < 6 || pane.isBuildingRows(); ++i) {
            QApplication::processEvents();
            pane.sync();
        }
    }
    ChatSession* session() { return pane.session(); }
};

void streamingPinned()
{
    Scene scene;
    scene.session()->setMessages(longChat());
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-long-chat-bottom"), 1.0);
    // The pin is armed before the turn begins, so the message submitted by beginTurn is the one
    // pinned.
    scene.pane.armPinForSubmit();
    scene.session()->beginTurn(QStringLiteral("Then please move the copy and run the build again."),
                               QStringLiteral("t"));
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-thinking"), 1.0);
    scene.session()->appendAssistantDelta(
        QStringLiteral("I moved the copy step below the generator. Running the build now; the first part "
                       "compiles cleanly."),
        QStringLiteral("t"));
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-pinned-streaming"), 1.0);
    // Fourteen more paragraphs lengthen the streaming reply before the last save.
    for (int i = 0; i < 14; ++i)
        scene.session()->appendAssistantDelta(
            QStringLiteral("\n\nThe next target builds as well, line %1.").arg(i), QStringLiteral("t"));
    scene.settle();
    // One more event pass after settle, before the image is taken.
    QApplication::processEvents();
    Gallery::save(&scene.pane, QStringLiteral("transcript-scroll-to-latest"), 1.0);
}

// A message taller than the view: its last part shows near the top, the reply streams below it.
void tallMessagePinned()
{
    Scene scene;
    scene.session()->setMessages(longChat());
    scene.settle();
    QStringList lines;
    // Thirty lines make the submitted message taller than the 620 px pane.
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("Line %1 of the build log that I pasted in full, as it came out.").arg(i + 1);
    scene.pane.armPinForSubmit();
    scene.session()->beginTurn(lines.join(QLatin1Char('\n')), QStringLiteral("t"));
    scene.settle();
    scene.session()->appendAssistantDelta(
        QStringLiteral("The log shows the copy running before the generator on line 12. I will move it."),
        QStringLiteral("t"));
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-tall-message-pinned"), 1.0);
}

void openedGroup()
{
    Scene scene;
    scene.session()->setMessages(longChat());
    scene.settle();
    const QList<TranscriptItem>& items = scene.pane.items();
    // The last four messages are a question, two tool calls and a reply. The code takes the
    // last-but-one item as the group holding those two tool calls.
    const TranscriptItem& group = items.at(items.size() - 2);
    // If the row is not built, or has no button, nothing is clicked. Otherwise the first
    // QAbstractButton found under the row is used as the group's header.
    if (QWidget* row = scene.pane.rowForID(group.id))
        if (auto* header = row->findChild<QAbstractButton*>())
            header->click();
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-group-open"), 1.0);
}

// 2,000 messages: a question, a tool run and a reply with a list, a link and a code block, in turn.
QList<ChatMessage> veryLongChat()
{
    QList<ChatMessage> messages;
    // The size is checked only after each four-message exchange. Since 2000 is a multiple of four,
    // the loop stops after 500 exchanges at exactly 2000 messages.
    for (int i = 0; messages.size() < 2000; ++i) {
        messages << ChatMessage::make(ChatMessage::Role::user,
                                      QStringLiteral("How do I read the file in step %1?").arg(i + 1));
        messages << toolMessage(QStringLiteral("read_file"), ToolInvocation::State::completed)
                 << toolMessage(QStringLiteral("grep"), ToolInvocation::State::completed);
        messages << ChatMessage::make(
            ChatMessage::Role::assistant,
            QStringLiteral(
                "Here is how to read it (step %1):\n\n- open the file with a context manager\n- read "
                "it line by line\n\nSee [the tutorial](https://docs.python.org/3/tutorial/"
                "inputoutput.html).\n\n```python\nwith open(\"data-%1.txt\") as f:\n    for line in "
                "f:\n        print(line.rstrip())\n```")
                .arg(i + 1));
    }
    return messages;
}

void veryLongChatTrip()
{
    Scene scene;
    scene.session()->setMessages(veryLongChat());
    scene.settle();
    QScrollBar* bar = scene.pane.scrollArea()->verticalScrollBar();
    // Each scroll is followed by settle, so rows for the newly visible range are built before the
    // next save or lookup.
    const auto scrollTo = [&](int offset) {
        bar->setValue(offset);
        scene.settle();
    };
    Gallery::save(&scene.pane, QStringLiteral("transcript-2000-end"), 1.0);
    // The group of the last but one exchange, opened.
    const QList<TranscriptItem>& items = scene.pane.items();
    // Counting from the end: if each exchange is a question, a group and a reply, the last
    // exchange takes the final three items, which makes size - 5 the group before it.
    const QUuid groupID = items.at(items.size() - 5).id;
    // Scrolls so the group's top sits 120 px below the view's top. rowTop is dereferenced
    // directly. The row is in view before rowForID is asked for it.
    scrollTo(*scene.pane.rowTop(groupID) - 120);
    if (QWidget* row = scene.pane.rowForID(groupID))
        if (auto* header = row->findChild<QAbstractButton*>())
            header->click();
    scene.settle();
    Gallery::save(&scene.pane, QStringLiteral("transcript-2000-group-open"), 1.0);
    // Half the scroll bar's maximum, taken after the group was opened.
    scrollTo(bar->maximum() / 2);
    Gallery::save(&scene.pane, QStringLiteral("transcript-2000-middle"), 1.0);
    scrollTo(0);
    Gallery::save(&scene.pane, QStringLiteral("transcript-2000-top"), 1.0);
    // Returns to the same offset as before. This last save shows the group after scrolling away to
    // the middle and the top and coming back.
    scrollTo(*scene.pane.rowTop(groupID) - 120);
    Gallery::save(&scene.pane, QStringLiteral("transcript-2000-group-back"), 1.0);
}

void emptyChat()
{
    Scene scene;
    Gallery::save(&scene.pane, QStringLiteral("transcript-empty"), 1.0);
}

// Each step builds its own Scene, so no state passes between them. The 2,000-message trip runs
// last.
Gallery::Sheet sheet([] {
    streamingPinned();
    tallMessagePinned();
    openedGroup();
    emptyChat();
    veryLongChatTrip();
});

} // namespace
