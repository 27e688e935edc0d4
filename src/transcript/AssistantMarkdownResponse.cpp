#include "transcript/AssistantMarkdownResponse.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/ChatCodeBlock.h"
#include "transcript/CopyActionButton.h"
#include "transcript/MessageActionsBar.h"
#include "transcript/PasteboardCopy.h"
#include "transcript/TranscriptText.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A prose block ends with the line feed of its last line, which draws nothing; without it a growing
// block's text only ever grows at its end, so the view appends instead of starting over.
QString proseText(const AssistantMarkdownBlock& block)
{
    return block.text.endsWith(u'\n') ? block.text.chopped(1) : block.text;
}

bool isBlank(const AssistantMarkdownBlock& block)
{
    return block.kind == AssistantMarkdownBlock::Kind::markdown && block.text.trimmed().isEmpty();
}

QString repaired(const QString& text)
{
    return text;
}

} // namespace

AssistantMarkdownResponse::AssistantMarkdownResponse(const QString& content, bool isStreaming, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_actions(new MessageActionsBar(this)),
      m_copyResponse(new CopyActionButton(QString(), QStringLiteral("Copy response"), QStringLiteral("Copy response"),
                                          2.0, 12, m_actions))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addWidget(m_actions);
    m_actions->addAction(m_copyResponse);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_streaming = !isStreaming; // differs, so the first apply sets everything
    setContent(content, isStreaming);
}

QString AssistantMarkdownResponse::displayText(const QString& content)
{
    if (content.isEmpty())
        return {};
    return repaired(AssistantMarkdownBlocks::normalizedLineEnds(content));
}

QString AssistantMarkdownResponse::displayMarkdownForCopy(const QString& content)
{
    return content.isEmpty() ? content : repaired(content);
}

void AssistantMarkdownResponse::setContent(const QString& content, bool isStreaming)
{
    const bool streamingChanged = isStreaming != m_streaming;
    if (content == m_content && !streamingChanged && !m_blockWidgets.isEmpty())
        return;
    m_content = content;
    m_streaming = isStreaming;

    const QList<AssistantMarkdownBlock> blocks =
        content.isEmpty() ? QList<AssistantMarkdownBlock>() : AssistantMarkdownBlocks::blocks(displayText(content));
    bool heightMayChange = false;
    // Blocks are identified by position: a block whose kind stays is updated in place.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i < m_blockWidgets.size() && m_blocks[i].kind == blocks[i].kind) {
            if (m_blocks[i] != blocks[i] || streamingChanged)
                heightMayChange |= updateBlock(m_blockWidgets[i], m_blocks[i], blocks[i]);
            continue;
        }
        QWidget* widget = makeBlock(blocks[i]);
        if (i < m_blockWidgets.size()) {
            m_layout->replaceWidget(m_blockWidgets[i], widget);
            delete m_blockWidgets[i];
            m_blockWidgets[i] = widget;
        } else {
            m_layout->insertWidget(int(i), widget);
            m_blockWidgets.append(widget);
        }
        heightMayChange = true;
    }
    while (m_blockWidgets.size() > blocks.size()) {
        delete m_blockWidgets.takeLast();
        heightMayChange = true;
    }
    m_blocks = blocks;

    const bool showsActions = !isStreaming && !content.isEmpty();
    m_copyResponse->setCopyText(content);
    if (m_actions->isHidden() == showsActions) {
        m_actions->setVisible(showsActions);
        heightMayChange = true;
    }
    if (heightMayChange) {
        updateGeometry();
        Q_EMIT contentHeightChanged();
    }
}

QWidget* AssistantMarkdownResponse::makeBlock(const AssistantMarkdownBlock& block)
{
    QWidget* widget = nullptr;
    if (block.kind == AssistantMarkdownBlock::Kind::code) {
        widget = new ChatCodeBlock(block.language, block.text, !m_streaming, this);
    } else {
        auto* prose = new TranscriptText(proseText(block), UiFont::system(14), this);
        TextStyle::setForegroundLevel(prose, AppPalette::ForegroundLevel::primary);
        widget = prose;
    }
    // The reply's own menu stands in for the blocks' menus.
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    for (auto* child : widget->findChildren<QWidget*>())
        child->setContextMenuPolicy(Qt::NoContextMenu);
    widget->setVisible(!isBlank(block));
    return widget;
}

bool AssistantMarkdownResponse::updateBlock(QWidget* widget, const AssistantMarkdownBlock&,
                                            const AssistantMarkdownBlock& block)
{
    if (block.kind == AssistantMarkdownBlock::Kind::code) {
        static_cast<ChatCodeBlock*>(widget)->setContent(block.language, block.text, !m_streaming);
        for (auto* child : widget->findChildren<QWidget*>())
            child->setContextMenuPolicy(Qt::NoContextMenu);
    } else {
        static_cast<TranscriptText*>(widget)->setText(proseText(block));
    }
    widget->setVisible(!isBlank(block));
    return true;
}

CopyActionButton* AssistantMarkdownResponse::copyResponseButton() const
{
    return m_actions->isHidden() ? nullptr : m_copyResponse;
}

void AssistantMarkdownResponse::copyRawMarkdown() const
{
    PasteboardCopy::copy(m_content);
}

void AssistantMarkdownResponse::copyDisplayMarkdown() const
{
    PasteboardCopy::copy(displayMarkdownForCopy(m_content));
}

QString AssistantMarkdownResponse::selectedText() const
{
    for (const auto* edit : findChildren<QTextEdit*>())
        if (edit->textCursor().hasSelection())
            return edit->textCursor().selection().toPlainText();
    return {};
}

void AssistantMarkdownResponse::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QString selection = selectedText();
    QAction* copy = menu.addAction(QStringLiteral("Copy"), [selection] { PasteboardCopy::copy(selection); });
    copy->setEnabled(!selection.isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Copy Raw Markdown"), this, &AssistantMarkdownResponse::copyRawMarkdown);
    menu.addAction(QStringLiteral("Copy Display Markdown"), this, &AssistantMarkdownResponse::copyDisplayMarkdown);
    menu.exec(event->globalPos());
}
