#pragma once

#include "transcript/AssistantMarkdownBlocks.h"

#include <QList>
#include <QWidget>

class CopyActionButton;
class MessageActionsBar;
class QVBoxLayout;

// One assistant reply: its text repaired for display and cut into prose (drawn as Markdown) and
// fenced code blocks (ChatCodeBlock), then, once finished and not empty, a "Copy response" button.
// A secondary click offers "Copy" (the selection), "Copy Raw Markdown" (the text as received) and
// "Copy Display Markdown" (the repaired text).
//
// For the transcript: the widget is long-lived. setContent() with a reply that grew compares block by
// block and rebuilds only blocks whose text changed, which while streaming is the tail block; blocks
// keep their identity (and a code block its copy state) by position. heightForWidth() is exact.
class AssistantMarkdownResponse final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssistantMarkdownResponse)

public:
    AssistantMarkdownResponse(const QString& content, bool isStreaming, QWidget* parent = nullptr);

    QString content() const { return m_content; }
    bool isStreaming() const { return m_streaming; }
    void setContent(const QString& content, bool isStreaming);

    // The text the blocks are drawn from: empty for an empty reply, else line ends made "\n" and
    // half-streamed constructs repaired.
    static QString displayText(const QString& content);
    // What "Copy Display Markdown" copies: the repaired text, line ends as received.
    static QString displayMarkdownForCopy(const QString& content);

    // The blocks as drawn now (blank prose blocks are in the list but hidden).
    const QList<AssistantMarkdownBlock>& blocks() const { return m_blocks; }
    QList<QWidget*> blockWidgets() const { return m_blockWidgets; }
    // Null while hidden (streaming or empty reply).
    CopyActionButton* copyResponseButton() const;
    MessageActionsBar* actionsBar() const { return m_actions; }

    // The copy actions of the context menu.
    void copyRawMarkdown() const;
    void copyDisplayMarkdown() const;

Q_SIGNALS:
    // A block was added, removed or changed height; the transcript re-measures this row.
    void contentHeightChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* makeBlock(const AssistantMarkdownBlock& block);
    bool updateBlock(QWidget* widget, const AssistantMarkdownBlock& old, const AssistantMarkdownBlock& block);
    QString selectedText() const;

    QString m_content;
    bool m_streaming = false;
    QVBoxLayout* m_layout;
    QList<AssistantMarkdownBlock> m_blocks;
    QList<QWidget*> m_blockWidgets;
    MessageActionsBar* m_actions;
    CopyActionButton* m_copyResponse;
};
