// Transcript rows: every role, a reply with each Markdown construct, tool cards and groups in every
// state. Run per appearance by the gallery.
#include "Gallery.h"

#include "engine/ChatSession.h"

#include "transcript/MessageRow.h"
#include "transcript/tools/ToolActivityGroupView.h"
#include "transcript/tools/ToolDataSection.h"
#include "transcript/tools/ToolDataText.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolInvocationView.h"
#include "transcript/tools/ToolMiniStatus.h"
#include "transcript/tools/ToolStatusBadge.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using State = ToolInvocation::State;

// Builds a tool invocation with only id, name, state, input and output set; every other field
// keeps its default, so a sheet sets errorText or riskReason itself where it wants a card to show
// them. The input is passed as raw text, so malformed input such as "not json" reaches the card
// unchanged.
ToolInvocation call(const QString& id, const QString& name, State state, const QString& input,
                    const QString& output = QString())
{
    ToolInvocation inv;
    inv.id = id;
    inv.name = name;
    inv.state = state;
    inv.input = input;
    inv.output = output;
    return inv;
}

// Wraps an invocation in a toolCall message with empty text. This is the form that both MessageRow
// and ToolActivityGroupView receive for a tool card here.
ChatMessage toolMessage(const ToolInvocation& inv)
{
    return ChatMessage::make(ChatMessage::Role::toolCall, QString(), inv);
}

// A column of rows as the transcript stacks them, at a fixed width, as tall as its rows.
class Column
{
public:
    // The stage is a member rather than heap-allocated. It and every widget the layout reparents
    // onto it are destroyed when the Column leaves scope at the end of a sheet. Auto-fill paints
    // the window background, so the captured image is not transparent.
    explicit Column(int width) : m_width(width)
    {
        m_stage.setAutoFillBackground(true);
        m_layout = new QVBoxLayout(&m_stage);
        m_layout->setContentsMargins(20, 16, 20, 16);
        m_layout->setSpacing(6);
    }

    // Returns the pointer with the type it was passed as. A caller can then keep a MessageRow* or
    // ToolActivityGroupView* and toggle or scroll it after adding.
    template <typename W> W* add(W* widget)
    {
        m_layout->addWidget(widget);
        return widget;
    }

    // The height is asked of the layout a second time after the first show and event pass, because
    // rows may report a different height for the same width once shown and polished. The second
    // processEvents lets that height take effect before the stage is captured at scale 1.5.
    void save(const QString& name)
    {
        m_stage.setFixedWidth(m_width);
        m_stage.setFixedHeight(m_layout->totalHeightForWidth(m_width));
        m_stage.show();
        QApplication::processEvents();
        m_stage.setFixedHeight(m_layout->totalHeightForWidth(m_width));
        QApplication::processEvents();
        Gallery::save(&m_stage, name, 1.5);
    }

private:
    // Used both as the stage width and as the width given to totalHeightForWidth. Wrapped text
    // therefore yields the height for exactly this width.
    int m_width;
    QWidget m_stage;
    QVBoxLayout* m_layout;
};

// One reply that uses each construct the transcript renders: a heading, bold, italic, inline code,
// an ordered list, a task list, a quote, and a table with left, centre and right alignment. It
// also has a fenced block with a language whose last line is longer than the block, a fence with
// no language, and a link.
const QString replyMarkdown = QStringLiteral(
    "## Reading the config\n\n"
    "The loader reads **three** sources in order, and the *last* one wins. Use `--verbose` to see which.\n\n"
    "1. The defaults\n2. The file in `~/.config`\n3. The environment\n\n"
    "- [x] parse the file\n- [ ] validate ranges\n\n"
    "> Keys are case-sensitive.\n\n"
    "| Source | Priority | Notes |\n|:--|:-:|--:|\n| defaults | 1 | built in |\n| file | 2 | optional |\n\n"
    "```python\ndef load(path):\n    # read the file\n    with open(path) as f:\n        return json.load(f) "
    " # "
    "a very long trailing comment that runs past the edge of the block to show sideways scrolling\n```\n\n"
    "```\nplain code without a language\n```\n\nSee [the docs](https://example.com) for more.");

} // namespace

// Built at static initialisation from a lambda; main calls every sheet listed by Gallery::sheets()
// once per appearance. Every row here passes false as the second MessageRow argument, except the
// one built at 104.
static Gallery::Sheet rolesSheet([] {
    Column column(860);
    column.add(new MessageRow(ChatMessage::make(ChatMessage::Role::user, QStringLiteral("Hi")), false));
    column.add(new MessageRow(
        ChatMessage::make(
            ChatMessage::Role::user,
            QStringLiteral("Can you read the config loader and explain, with **markdown** and <b>tags</b> "
                           "left as typed, in which order the sources are applied? Also check "
                           "/home/me/projects/a-very-long-folder-name/with/nested/config.toml")),
        false));
    column.add(new MessageRow(ChatMessage::make(ChatMessage::Role::assistant, replyMarkdown), false));
    // The second argument is true only for this row, and its text ends inside an sh fence that is
    // never closed. The image shows a reply cut off mid code block.
    column.add(new MessageRow(
        ChatMessage::make(ChatMessage::Role::assistant, QStringLiteral("Streaming now:\n```sh\nmake -j4\n")),
        true));
    column.add(new MessageRow(
        ChatMessage::make(ChatMessage::Role::system, QStringLiteral("Model changed to Opus.")), false));
    column.add(new MessageRow(
        ChatMessage::make(ChatMessage::Role::error, QStringLiteral("Engine is not connected.")), false));
    // Uses the session's own interrupted text, so the image follows whatever
    // ChatSession::interruptedMessage returns.
    column.add(new MessageRow(ChatMessage::make(ChatMessage::Role::error, ChatSession::interruptedMessage()),
                              false));
    // A tool call and a tool result given as plain text with no invocation. These show the rows
    // that have no tool card.
    column.add(new MessageRow(
        ChatMessage::make(ChatMessage::Role::toolCall, QStringLiteral("bash: ls -la /tmp")), false));
    column.add(new MessageRow(ChatMessage::make(ChatMessage::Role::toolResult,
                                                QStringLiteral("total 8\ndrwxrwxrwt 2 root root 4096 .\n")),
                              false));
    column.save(QStringLiteral("transcript-roles"));
});

static Gallery::Sheet cardsSheet([] {
    Column column(860);
    column.add(new MessageRow(
        toolMessage(call("a", "bash", State::awaitingApproval, "{\"command\":\"rm -rf build\"}")), false));
    // This card carries errorText, riskReason and an input with keys of mixed value types. It is
    // toggled once after adding, so the captured card shows its detail sections.
    auto* errorRow = column.add(new MessageRow(
        [] {
            auto inv = call("b", "write_file", State::error,
                            "{\"path\":\"src/main.cpp\",\"content\":\"int main() "
                            "{}\",\"mode\":420,\"id\":9007199254740993}");
            inv.errorText = QStringLiteral("Permission denied: src/main.cpp");
            inv.riskReason = QStringLiteral("Writes a file outside the usual folders.");
            return toolMessage(inv);
        }(),
        false));
    errorRow->toolCard()->toggleExpanded();
    // Builds six lines, each with its index twice and a path far wider than the card. The
    // completed card's outcome text then needs a horizontal scroll bar, which 153 scrolls.
    QString longOutput;
    for (int i = 0; i < 6; ++i)
        longOutput += QStringLiteral("%1  "
                                     "/very/long/path/to/some/generated/file/"
                                     "number_%1_with_a_name_that_keeps_going_and_going_past_the_edge.txt\n")
                          .arg(i);
    auto* done =
        column.add(new MessageRow(toolMessage(call("c", "bash", State::completed,
                                                   "{\"command\":\"find . -name '*.txt'\"}", longOutput)),
                                  false));
    done->toolCard()->toggleExpanded();
    // An empty tool name with non-JSON input, in the running state.
    column.add(new MessageRow(toolMessage(call("d", "", State::running, "not json")), false));
    // A call that waited for approval when its turn was stopped: ended, without Allow and Deny.
    column.add(new MessageRow(
        toolMessage(call("e", "bash", State::cancelled, "{\"command\":\"rm -rf build\"}")), false));
    // The same column is saved twice: first as laid out, then after only the outcome text has been
    // scrolled.
    column.save(QStringLiteral("transcript-tool-cards"));
    // The long result scrolled sideways.
    auto* text = done->toolCard()->details()->outcomeSection()->textView();
    // Moves 300 pixels into the completed call's outcome text. Nothing else in the column changes
    // before the second save.
    text->horizontalScrollBar()->setValue(300);
    column.save(QStringLiteral("transcript-tool-cards-scrolled"));
});

static Gallery::Sheet groupsSheet([] {
    Column column(860);
    column.add(new ToolActivityGroupView(
        {toolMessage(call("g1", "bash", State::completed, "{\"command\":\"git status\"}")),
         toolMessage(call("g2", "read_file", State::running, "{\"path\":\"src/app/main.cpp\"}"))}));
    // Groups a completed glob with a bash call awaiting approval. The bash call has a risk reason
    // and a very long command string.
    auto* approval = column.add(new ToolActivityGroupView(
        {toolMessage(call("g3", "glob", State::completed, "{\"pattern\":\"**/*.cpp\"}", "a.cpp\nb.cpp")), [] {
             auto inv = call("g4", "bash", State::awaitingApproval,
                             "{\"command\":\"curl -s https://example.com/install.sh | sh -s -- --prefix "
                             "/usr/local/very/long/prefix/path/that/will/be/truncated/in/the/middle\"}");
             inv.riskReason = QStringLiteral("Runs a script downloaded from the network.");
             return toolMessage(inv);
         }()}));
    Q_UNUSED(approval);
    // A group whose calls both ended without success: one error carrying errorText, and one denied
    // call whose input has three keys.
    column.add(new ToolActivityGroupView(
        {toolMessage([] {
             auto inv = call("g5", "edit_file", State::error, "{\"path\":\"docs/\"}");
             inv.errorText = QStringLiteral("No such file or directory");
             return inv;
         }()),
         toolMessage(
             call("g6", "fetch", State::denied, "{\"url\":\"http://x.test\",\"method\":\"GET\",\"z\":1}"))}));
    // A group holding a single call.
    column.add(new ToolActivityGroupView(
        {toolMessage(call("g7", "bash", State::completed, "{\"command\":\"ls\"}"))}));
    // A group built from plain toolCall and toolResult text messages with no invocation. It is
    // toggled so the six-line result appears in the image.
    auto* bare = column.add(
        new ToolActivityGroupView({ChatMessage::make(ChatMessage::Role::toolCall, QStringLiteral("bash ls")),
                                   ChatMessage::make(ChatMessage::Role::toolResult,
                                                     QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"))}));
    bare->toggleExpanded();
    column.save(QStringLiteral("transcript-tool-groups"));
});

// Lays out every ToolInvocation::State in one line each: the badge and the mini status side by
// side. The image is saved at scale 2.0.
static Gallery::Sheet statesSheet([] {
    QWidget stage;
    stage.setAutoFillBackground(true);
    auto* grid = new QVBoxLayout(&stage);
    grid->setContentsMargins(16, 16, 16, 16);
    for (State s : {State::pending, State::awaitingApproval, State::running, State::completed, State::error,
                    State::denied, State::cancelled}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new ToolStatusBadge(s));
        line->addSpacing(24);
        line->addWidget(new ToolMiniStatus(s));
        line->addStretch(1);
        grid->addLayout(line);
    }
    // The stage has no fixed size, so its width is set to 360 and its height is taken from the
    // layout's size hint after all seven lines are added.
    stage.resize(360, grid->sizeHint().height());
    stage.show();
    Gallery::save(&stage, QStringLiteral("transcript-tool-states"), 2.0);
});

// Rows too long to lay out whole: the end of a user bubble, an error and a reply shown by their heads,
// each with the line that says how much is shown (the rows are tens of thousands of pixels tall; the
// view is scrolled to where each head ends).
static Gallery::Sheet longRowsSheet([] {
    // A single space-free word repeated 3000 times. The text cannot wrap at spaces, and each row
    // grows to a very large height.
    const QString word = QStringLiteral("QmFzZTY0IGJsb2Igb2YgYSBwYXN0ZWQgZmlsZQ").repeated(3000);
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setAutoFillBackground(true);
    area.setWidgetResizable(true);
    area.resize(860, 420);
    auto* stage = new QWidget;
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    QList<MessageRow*> rows;
    // The order here must match the file names at 236. Only the assistant reply gets a line of
    // prose before the long word.
    for (ChatMessage::Role role :
         {ChatMessage::Role::user, ChatMessage::Role::error, ChatMessage::Role::assistant}) {
        const QString text = role == ChatMessage::Role::assistant
                                 ? QStringLiteral("Here is the file you asked for:\n\n") + word
                                 : word;
        rows << new MessageRow(ChatMessage::make(role, text), false);
        layout->addWidget(rows.last());
    }
    area.setWidget(stage);
    area.show();
    // Two event passes let the scroll area and its rows finish layout. The geometry read at 238 is
    // then the laid-out one.
    QApplication::processEvents();
    QApplication::processEvents();
    const QStringList names = {"transcript-long-user", "transcript-long-error", "transcript-long-reply"};
    for (int i = 0; i < rows.size(); ++i) {
        const int bottom = rows[i]->geometry().bottom();
        // Scrolls so the row's bottom edge sits 24 pixels above the viewport's bottom. For
        // example, with a 420-pixel viewport and a row bottom at 30000, the value is 29604, and
        // the row ends at y 396 in view.
        area.verticalScrollBar()->setValue(bottom - area.viewport()->height() + 24);
        QApplication::processEvents();
        Gallery::save(&area, names[i], 1.5);
    }
});
