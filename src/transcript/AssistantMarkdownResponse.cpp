#include "transcript/AssistantMarkdownResponse.h"

#include "markdown/LongTextCut.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/StreamingMarkdownRepair.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "transcript/CopyActionButton.h"
#include "transcript/MessageActionsBar.h"
#include "transcript/PasteboardCopy.h"
#include "transcript/TranscriptTextCut.h"
#include "transcript/code/ChatCodeBlock.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds one prose view and asks it only for its height at the width it really gets. The view's own
// size hint measures at whatever width it has at that moment (100 pixels before its first layout), and
// measuring wraps the text it shows again, which for the head of a long reply is most of the cost of
// showing it.
class ProseHost final : public QWidget
{
public:
    // `width`: the width it will most likely get (0: not known), so that its text is laid out once, at
    // that width, and not first for a made-up one.
    ProseHost(QWidget* parent, int width)
        : QWidget(parent), m_view(new MarkdownDocumentView(MarkdownTheme::reply(), this))
    {
        if (width > 0) {
            resize(width, 0);
            m_view->resize(width, 0);
        }
        connect(m_view, &MarkdownDocumentView::linkActivated, m_view, &MarkdownLinks::open);
        m_view->setTextPieceName(QStringLiteral("Reply text"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    MarkdownDocumentView* view() const { return m_view; }
    void setMarkdown(const QString& markdown)
    {
        m_view->setMarkdown(markdown);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        m_measuredWidth = width;
        return m_view->heightForWidth(width);
    }
    // The height at the width last asked for: before it is placed, the view's width is a made-up one.
    QSize sizeHint() const override
    {
        return m_measuredWidth > 0 ? QSize(m_measuredWidth, heightForWidth(m_measuredWidth))
                                   : QSize(width(), 0);
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_view->setGeometry(rect());
    }

private:
    MarkdownDocumentView* m_view;
    mutable int m_measuredWidth = 0;
};

bool isBlank(const ReplyBlocks::Block& block)
{
    return block.kind == ReplyBlocks::Block::Kind::markdown && ReplyBlocks::isBlank(block.text);
}

} // namespace

AssistantMarkdownResponse::AssistantMarkdownResponse(const QString& content, bool isStreaming,
                                                     QWidget* parent, int initialWidth)
    : QWidget(parent), m_initialWidth(std::max(0, initialWidth)),
      m_content(heldWhileStreaming(content, isStreaming)), m_contentLength(content.size()),
      m_streaming(isStreaming), m_layout(new QVBoxLayout(this)), m_cutNotice(new QLabel(this)),
      m_actions(new MessageActionsBar(this)),
      m_copyResponse(new CopyActionButton(QString(), QStringLiteral("Copy response"),
                                          QStringLiteral("Copy response"), 2.0, 12, m_actions))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_cutNotice->setObjectName(QStringLiteral("cutNotice"));
    m_cutNotice->setTextFormat(Qt::PlainText);
    m_cutNotice->setWordWrap(true);
    QFont noticeFont = UiFont::system(12);
    noticeFont.setItalic(true);
    m_cutNotice->setFont(noticeFont);
    TextStyle::setForegroundLevel(m_cutNotice, AppPalette::ForegroundLevel::secondary);
    m_cutNotice->hide();
    m_layout->addWidget(m_cutNotice);
    m_layout->addWidget(m_actions);
    m_actions->addAction(m_copyResponse);
    // Named for what outlives the row: the transcript keeps each copy button's feedback by name.
    m_copyResponse->setObjectName(QStringLiteral("copyResponse"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // It draws nothing of its own: growing at its end repaints only the blocks that changed or moved.
    setAttribute(Qt::WA_StaticContents);
    apply();
}

int AssistantMarkdownResponse::heightForWidth(int width) const
{
    m_measuredWidth = width;
    return QWidget::heightForWidth(width);
}

QSize AssistantMarkdownResponse::sizeHint() const
{
    // The layout would take the widest hint of its parts (the cut notice prefers a width of its own) and
    // measure the whole reply at it, a width the reply never gets: the hint is the height at the width
    // last asked for instead.
    if (!hasHeightForWidth())
        return QWidget::sizeHint();
    return m_measuredWidth > 0 ? QSize(m_measuredWidth, heightForWidth(m_measuredWidth)) : QSize(width(), 0);
}

QString AssistantMarkdownResponse::normalizedLineEnds(const QString& content)
{
    if (!content.contains(u'\r'))
        return content;
    QString out = content;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QString AssistantMarkdownResponse::displayText(const QString& content)
{
    if (content.isEmpty())
        return {};
    return repairStreamingMarkdown(normalizedLineEnds(content));
}

QString AssistantMarkdownResponse::displayMarkdownForCopy(const QString& content)
{
    return content.isEmpty() ? content : repairStreamingMarkdown(content);
}

void AssistantMarkdownResponse::setContent(const QString& content, bool isStreaming)
{
    if (content.size() == m_contentLength && isStreaming == m_streaming &&
        QStringView(content).first(m_content.size()) == m_content)
        return;
    m_content = heldWhileStreaming(content, isStreaming);
    m_contentLength = content.size();
    m_streaming = isStreaming;
    apply();
}

void AssistantMarkdownResponse::apply()
{
    bool changed = !m_applied;
    m_applied = true;
    // Past the head nothing is drawn: a reply that grows there only counts on in the notice.
    const qsizetype head = LongTextCut::headLength(m_content);
    const bool headOnly = head < m_contentLength;
    const bool sameHead = headOnly && !m_cutNotice->isHidden() && m_blocksStreaming == m_streaming &&
                          QStringView(m_content).first(head) == m_shownHead;
    m_blocksStreaming = m_streaming;
    if (headOnly)
        m_cutNotice->setText(TranscriptTextCut::notice(head, m_contentLength));
    if (headOnly == m_cutNotice->isHidden()) {
        m_cutNotice->setVisible(headOnly);
        changed = true;
    }
    if (!sameHead) {
        m_shownHead = headOnly ? m_content.first(head) : QString();
        changed = applyBlocks(headOnly ? m_shownHead : m_content) || changed;
        if (headOnly)
            letCutBlockCopyWhole();
    }
    finishApply(changed);
}

bool AssistantMarkdownResponse::applyBlocks(const QString& shown)
{
    // While the reply streams it only grows: the blocks before the first changed one are not looked at,
    // so a delta costs the same however long the reply has become. Anything else reads it whole.
    if (!m_streaming)
        m_replyBlocks.clear();
    const std::size_t first = std::size_t(m_replyBlocks.update(shown));
    const std::vector<ReplyBlocks::Block>& blocks = m_replyBlocks.blocks();
    bool changed = false;
    // Blocks are identified by position: a block whose kind stays is updated in place.
    for (std::size_t i = first; i < blocks.size(); ++i) {
        const qsizetype at = qsizetype(i);
        if (at < m_blockWidgets.size() && m_blocks[i].kind == blocks[i].kind) {
            const bool copyChanged =
                blocks[i].kind == ReplyBlocks::Block::Kind::code &&
                static_cast<ChatCodeBlock*>(m_blockWidgets[at])->showsCopy() == m_streaming;
            if (m_blocks[i] != blocks[i] || copyChanged) {
                m_blocks[i] = blocks[i];
                updateBlock(m_blockWidgets[at], blocks[i]);
                nameCopyButton(at);
                changed = true;
            }
            continue;
        }
        QWidget* widget = makeBlock(blocks[i]);
        if (at < m_blockWidgets.size()) {
            m_blocks[i] = blocks[i];
            m_layout->replaceWidget(m_blockWidgets[at], widget);
            delete m_blockWidgets[at];
            m_blockWidgets[at] = widget;
        } else {
            m_blocks.push_back(blocks[i]);
            m_layout->insertWidget(int(at), widget);
            m_blockWidgets.append(widget);
        }
        nameCopyButton(at);
        changed = true;
    }
    while (m_blockWidgets.size() > qsizetype(blocks.size())) {
        delete m_blockWidgets.takeLast();
        m_blocks.pop_back();
        changed = true;
    }
    return changed;
}

void AssistantMarkdownResponse::letCutBlockCopyWhole()
{
    // Of the blocks drawn from the head only the last can be cut short. Its code is found in the whole
    // reply when it is copied, not before: the reply may run to tens of megabytes.
    if (m_blocks.empty() || m_blocks.back().kind != ReplyBlocks::Block::Kind::code)
        return;
    CopyActionButton* copy = static_cast<ChatCodeBlock*>(m_blockWidgets.last())->copyButton();
    if (!copy)
        return;
    const std::size_t index = m_blocks.size() - 1;
    copy->setCopyTextSource([this, index, shown = m_blocks.back().text] {
        const std::vector<ReplyBlocks::Block> whole = ReplyBlocks::split(displayText(m_content));
        return index < whole.size() && whole[index].kind == ReplyBlocks::Block::Kind::code ? whole[index].text
                                                                                           : shown;
    });
}

void AssistantMarkdownResponse::nameCopyButton(qsizetype at)
{
    if (m_blocks[std::size_t(at)].kind != ReplyBlocks::Block::Kind::code)
        return;
    if (CopyActionButton* copy = static_cast<ChatCodeBlock*>(m_blockWidgets[at])->copyButton())
        copy->setObjectName(QStringLiteral("copyCode%1").arg(at));
}

void AssistantMarkdownResponse::finishApply(bool changed)
{
    const bool showsActions = !m_streaming && !m_content.isEmpty();
    m_copyResponse->setCopyText(m_content);
    if (m_actions->isHidden() == showsActions) {
        m_actions->setVisible(showsActions);
        changed = true;
    }
    if (changed) {
        updateGeometry();
        Q_EMIT contentHeightChanged();
    }
}

QWidget* AssistantMarkdownResponse::makeBlock(const ReplyBlocks::Block& block)
{
    QWidget* widget = nullptr;
    if (block.kind == ReplyBlocks::Block::Kind::code) {
        widget = new ChatCodeBlock(block.language, block.text, !m_streaming, this);
    } else {
        // Placed once, the reply's own width; before that, the width it was made for.
        auto* prose = new ProseHost(this, testAttribute(Qt::WA_Resized) ? width() : m_initialWidth);
        prose->setMarkdown(block.text);
        widget = prose;
    }
    disownContextMenus(widget);
    widget->setVisible(!isBlank(block));
    return widget;
}

void AssistantMarkdownResponse::updateBlock(QWidget* widget, const ReplyBlocks::Block& block)
{
    if (block.kind == ReplyBlocks::Block::Kind::code)
        static_cast<ChatCodeBlock*>(widget)->setContent(block.language, block.text, !m_streaming);
    else
        static_cast<ProseHost*>(widget)->setMarkdown(block.text);
    disownContextMenus(widget);
    widget->setVisible(!isBlank(block));
}

void AssistantMarkdownResponse::disownContextMenus(QWidget* widget)
{
    // The reply's own menu stands in for the blocks' menus.
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    for (auto* child : widget->findChildren<QWidget*>())
        child->setContextMenuPolicy(Qt::NoContextMenu);
}

CopyActionButton* AssistantMarkdownResponse::copyResponseButton() const
{
    return m_actions->isHidden() ? nullptr : m_copyResponse;
}

QString AssistantMarkdownResponse::heldWhileStreaming(const QString& content, bool isStreaming)
{
    constexpr qsizetype held = LongTextCut::shownChars + 1024;
    if (!isStreaming || content.size() <= held)
        return content;
    // A copy of its own, not a share of the session's text.
    return QStringView(content).first(held).toString();
}

void AssistantMarkdownResponse::copyRawMarkdown()
{
    if (m_content.size() < m_contentLength) {
        Q_EMIT wholeReplyWanted(false);
        return;
    }
    PasteboardCopy::copy(m_content);
}

void AssistantMarkdownResponse::copyDisplayMarkdown()
{
    if (m_content.size() < m_contentLength) {
        Q_EMIT wholeReplyWanted(true);
        return;
    }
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
    menu.addAction(QStringLiteral("Copy Display Markdown"), this,
                   &AssistantMarkdownResponse::copyDisplayMarkdown);
    menu.exec(event->globalPos());
}
