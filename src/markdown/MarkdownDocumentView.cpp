#include "markdown/MarkdownDocumentView.h"

#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownTextBlock.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

#include <algorithm>

MarkdownDocumentView::MarkdownDocumentView(const MarkdownTheme& theme, QWidget* parent)
    : QWidget(parent), m_factory(theme)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MarkdownDocumentView::~MarkdownDocumentView() = default;

void MarkdownDocumentView::activateLink(const QUrl& url)
{
    if (!MarkdownLinks::isOpenable(url))
        return;
    Q_EMIT linkActivated(url);
}

QWidget* MarkdownDocumentView::segmentWidget(int index) const
{
    return index >= 0 && index < int(m_widgets.size()) ? m_widgets[size_t(index)] : nullptr;
}

void MarkdownDocumentView::setMarkdown(const QString& markdown)
{
    // A list that streams in grows at its last item: the items before it are kept as they are drawn.
    std::optional<MarkdownBlock> lastList;
    if (!m_model.blocks().empty() && m_model.blocks().back().kind == MarkdownBlock::Kind::list)
        lastList = m_model.blocks().back();
    const int firstChanged = m_model.update(markdown);
    if (firstChanged >= int(m_model.blocks().size()) && firstChanged > 0 && !m_segments.empty() &&
        m_segments.back().endBlock == int(m_model.blocks().size()))
        return; // same text
    rebuildFrom(firstChanged, lastList ? &*lastList : nullptr);
}

int MarkdownDocumentView::keptItems(const MarkdownSegment& segment, int firstChanged,
                                    const MarkdownBlock* before) const
{
    // Only the last block of the last text segment, a list then and now, with its first items the same.
    const auto& blocks = m_model.blocks();
    if (!before || segment.kind != MarkdownSegment::Kind::text || segment.endBlock != firstChanged + 1 ||
        firstChanged >= int(blocks.size()) || segment.lastListItems.size() != before->children.size())
        return 0;
    const MarkdownBlock& now = blocks[size_t(firstChanged)];
    if (now.kind != MarkdownBlock::Kind::list || now.ordered != before->ordered ||
        now.start != before->start || now.tight != before->tight ||
        MarkdownDocumentBuilder::writesOwnNumbers(now) != MarkdownDocumentBuilder::writesOwnNumbers(*before))
        return 0;
    size_t same = 0;
    while (same < before->children.size() && same < now.children.size() &&
           before->children[same] == now.children[same])
        ++same;
    // The last item kept may have been cut short; it is built again with the ones after it.
    return int(std::min(same, before->children.size() - 1));
}

void MarkdownDocumentView::rebuildFrom(int firstChanged, const MarkdownBlock* lastListBefore)
{
    const MarkdownDocumentBuilder builder(m_factory.theme(), palette());
    const auto& blocks = m_model.blocks();
    const int blockCount = int(blocks.size());

    // Keep every segment that ends before the first changed block; a text segment holding it is cut back.
    size_t keep = 0;
    while (keep < m_segments.size() && m_segments[keep].endBlock <= firstChanged)
        ++keep;
    const int items =
        keep + 1 == m_segments.size() ? keptItems(m_segments[keep], firstChanged, lastListBefore) : 0;
    if (items > 0) {
        // The list's first items stay, as drawn; the rest of it is built again after them.
        MarkdownSegment& segment = m_segments[keep];
        QTextCursor cursor(segment.document.get());
        // Qt lays every item of a list out again when the list loses or gains one: the first item built
        // again is built into its own first block, emptied but left in the list, so that while the last
        // item grows only it is laid out again. One edit, so that what is left is laid out once.
        cursor.beginEditBlock();
        cursor.setPosition(segment.lastListItems[size_t(items)] + 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        segment.lastListItems.resize(size_t(items));
        builder.appendListItems(segment, blocks[size_t(firstChanged)], items, true);
        cursor.endEditBlock();
        static_cast<MarkdownTextBlock*>(m_widgets[keep])->documentGrew();
        ++keep;
    } else if (keep < m_segments.size() && m_segments[keep].kind == MarkdownSegment::Kind::text &&
               m_segments[keep].firstBlock <= firstChanged) {
        MarkdownSegment& segment = m_segments[keep];
        segment.lastListItems.clear();
        const int cut = firstChanged - segment.firstBlock;
        QTextCursor cursor(segment.document.get());
        // A block's position is the end of the block before it: removing from there takes its separator too.
        cursor.setPosition(segment.blockPositions[size_t(cut)]);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (cut == 0) {
            // Emptied: the one block left must not stay in a list of the old content.
            if (QTextList* list = cursor.currentList())
                list->remove(cursor.block());
            cursor.setBlockFormat(QTextBlockFormat());
        }
        segment.blockPositions.resize(size_t(cut));
        segment.endBlock = firstChanged;
        ++keep;
    }
    for (size_t i = keep; i < m_widgets.size(); ++i)
        delete m_widgets[i];
    m_widgets.resize(std::min(keep, m_widgets.size()));
    m_segments.resize(keep);
    int resumeAt = m_segments.empty() ? 0 : m_segments.back().endBlock;

    // A kept text segment at the end takes the following prose blocks before any new segment starts.
    if (!m_segments.empty() && m_segments.back().kind == MarkdownSegment::Kind::text) {
        int end = resumeAt;
        while (end < blockCount && !MarkdownDocumentBuilder::isOwnSegment(blocks[size_t(end)]))
            ++end;
        if (end > resumeAt) {
            builder.appendText(m_segments.back(), blocks, resumeAt, end);
            static_cast<MarkdownTextBlock*>(m_widgets.back())->documentGrew();
        }
        resumeAt = end;
    }
    std::vector<MarkdownSegment> fresh = builder.build(blocks, resumeAt);
    // Many new pieces (a whole text set at once, not a streamed delta) are made while the view is hidden:
    // each one shown into a view on screen would be laid out and measured on its own first.
    const bool hideWhileBuilding = fresh.size() > 16 && isVisible();
    if (hideWhileBuilding)
        hide();
    const auto onLink = [this](const QUrl& url) { activateLink(url); };
    for (MarkdownSegment& segment : fresh) {
        QWidget* widget = m_factory.makeWidget(segment, this, width(), onLink);
        if (qobject_cast<MarkdownTextBlock*>(widget))
            widget->setAccessibleName(m_textPieceName);
        m_layout->addWidget(widget);
        // Shown now, not at the layout's queued show: until then the layout would measure it as empty
        // (a view that is already on screen measures right after setting its text).
        widget->show();
        m_widgets.push_back(widget);
        m_segments.push_back(std::move(segment));
    }
    collapseMargins(keep > 0 ? keep - 1 : 0);
    if (hideWhileBuilding)
        show();
    updateGeometry();
}

void MarkdownDocumentView::collapseMargins(size_t from)
{
    for (size_t i = std::max<size_t>(from, 1); i < m_segments.size(); ++i)
        m_factory.collapseTop(m_segments[i], m_widgets[i], m_factory.bottomMargin(m_segments[i - 1]));
}

int MarkdownDocumentView::heightForWidth(int width) const
{
    // A text of code blocks and tables alone has no height-for-width item: its height is its size hint.
    const int height =
        m_layout->hasHeightForWidth() ? m_layout->heightForWidth(width) : m_layout->sizeHint().height();
    return std::max(0, height);
}

QSize MarkdownDocumentView::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return QSize(w, heightForWidth(w));
}

void MarkdownDocumentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
        m_rebuilding = true;
        for (QWidget* w : m_widgets)
            delete w;
        m_widgets.clear();
        m_segments.clear();
        rebuildFrom(0, nullptr);
        m_rebuilding = false;
    }
}
