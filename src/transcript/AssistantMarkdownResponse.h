#pragma once

#include "markdown/IncrementalReplyBlocks.h"
#include "markdown/ReplyBlocks.h"

#include <QList>
#include <QWidget>

class CopyActionButton;
class MessageActionsBar;
class QLabel;
class QVBoxLayout;

// One assistant reply: its text repaired for display and cut into prose (drawn as Markdown) and
// fenced code blocks (ChatCodeBlock), then, once finished and not empty, a "Copy response" button.
// A secondary click offers "Copy" (the selection), "Copy Raw Markdown" (the text as received) and
// "Copy Display Markdown" (the repaired text).
//
// For the transcript: the widget is long-lived. setContent() with a reply that grew compares block by
// block and updates only blocks whose text changed, which while streaming is the tail block (prose
// through the renderer's incremental path, code by appending); blocks keep their identity (and a code
// block its copy state) by position; the blocks before the first changed one are not even looked at
// (IncrementalReplyBlocks), so a delta costs the same however long the reply is. Each setContent() is
// applied at once: the transcript calls it at most once per frame. heightForWidth() is exact.
//
// A reply too long to lay out whole (a runaway model, a pasted dump) shows its head only
// (LongTextCut::shownChars), over a line that says so; every copy action copies the whole reply.
// While such a reply streams the widget holds only its head (heldWhileStreaming()): holding the whole
// would share the session's text, and the session's next delta would then copy all of it, tens of
// megabytes a frame. A copy asked for meanwhile is asked of the transcript (wholeReplyWanted).
class AssistantMarkdownResponse final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssistantMarkdownResponse)

public:
    // `initialWidth`: the width it will most likely be given (0: not known); its text is laid out for
    // that width as it is made.
    AssistantMarkdownResponse(const QString& content, bool isStreaming, QWidget* parent = nullptr,
                              int initialWidth = 0);

    // The reply, or while a long one streams its head (see heldWhileStreaming()).
    QString content() const { return m_content; }
    qsizetype contentLength() const { return m_contentLength; }
    bool isStreaming() const { return m_streaming; }
    void setContent(const QString& content, bool isStreaming);

    // The text the blocks are drawn from: empty for an empty reply, else line ends made "\n" and
    // half-streamed constructs repaired.
    static QString displayText(const QString& content);
    // What "Copy Display Markdown" copies: the repaired text, line ends as received.
    static QString displayMarkdownForCopy(const QString& content);
    // What of `content` is held: all of it, or while it streams and is longer than what is shown, the
    // shown head and a little past it (where the head ends may depend on the characters after it).
    static QString heldWhileStreaming(const QString& content, bool isStreaming);
    // Line ends made "\n", so "\r\n" and a lone "\r" split lines as the reader sees them.
    static QString normalizedLineEnds(const QString& content);

    // The blocks as drawn now (blank prose blocks are in the list but hidden).
    const std::vector<ReplyBlocks::Block>& blocks() const { return m_blocks; }
    QList<QWidget*> blockWidgets() const { return m_blockWidgets; }
    // Null while hidden (streaming or empty reply).
    CopyActionButton* copyResponseButton() const;
    // The line under a reply shown by its head only (hidden otherwise).
    QLabel* cutNotice() const { return m_cutNotice; }
    // What of the reply is drawn, when only its head is (empty otherwise).
    const QString& shownHead() const { return m_shownHead; }

    // The copy actions of the context menu.
    void copyRawMarkdown();
    void copyDisplayMarkdown();

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A block was added, removed or changed height; the transcript re-measures this row.
    void contentHeightChanged();
    // A copy of the whole reply was asked for while only its head is held: `display` for the repaired
    // text ("Copy Display Markdown"), else the raw text.
    void wholeReplyWanted(bool display);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void apply();
    // Brings the blocks up to the shown text; whether any changed.
    bool applyBlocks(const QString& shown);
    void finishApply(bool changed);
    // The "Copy code" of a code block the head cuts short copies the block's whole code.
    void letCutBlockCopyWhole();
    // Names a code block's copy button by the block's position: the transcript keeps its feedback by name.
    void nameCopyButton(qsizetype at);
    QWidget* makeBlock(const ReplyBlocks::Block& block);
    void updateBlock(QWidget* widget, const ReplyBlocks::Block& block);
    static void disownContextMenus(QWidget* widget);
    QString selectedText() const;

    int m_initialWidth = 0;
    QString m_content;
    qsizetype m_contentLength = 0;
    bool m_streaming = false;
    QVBoxLayout* m_layout;
    IncrementalReplyBlocks m_replyBlocks;     // the shown text's blocks, read as it grows
    std::vector<ReplyBlocks::Block> m_blocks; // the blocks as drawn
    bool m_applied = false;
    QList<QWidget*> m_blockWidgets;
    QString m_shownHead;
    bool m_blocksStreaming = false;
    QLabel* m_cutNotice;
    MessageActionsBar* m_actions;
    CopyActionButton* m_copyResponse;
    mutable int m_measuredWidth = 0;
};
