#include "transcript/code/CodeBlockBody.h"

#include "markdown/CodeHighlightPalette.h"
#include "markdown/CodeHighlighter.h"
#include "theme/AppPalette.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptSurface.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

CodeBlockBody::CodeBlockBody(QWidget* parent) : QTextEdit(parent)
{
    TranscriptSurface::makeReadOnlyText(this);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    const QFont font = UiFont::monospaced(12.5);
    setFont(font);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(inset);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dark = AppPalette::isDarkPalette(palette());
}

void CodeBlockBody::setCode(const QString& code, const std::optional<QString>& language)
{
    if (code == m_code && language == m_language && !document()->isEmpty())
        return;
    // While a reply streams the code only grows: append the new tail instead of setting it all again,
    // so only the new lines are inserted and laid out. The colours are still worked out for the whole
    // block on every delta (applyHighlight), which grows with the block; only lines whose colours
    // changed are laid out again.
    TranscriptTextCut cut(code, code.size(), longestShownLine);
    const bool grows = language == m_language && !m_code.isEmpty() && !m_cut.isCut() && !cut.isCut() &&
                       code.startsWith(m_code);
    QTextCursor cursor(document());
    if (grows) {
        // One edit with the colours below: the new lines are laid out once, when it ends.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(code).mid(m_code.size()).toString()); // new lines keep the format
    } else {
        setPlainText(cut.shown());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(block);
    }
    m_code = code;
    m_cut = std::move(cut);
    m_language = language;
    applyHighlight();
    if (grows)
        cursor.endEditBlock();
    QTextDocument* doc = document();
    const QSizeF natural = doc->documentLayout()->documentSize();
    m_size = QSize(int(std::ceil(doc->idealWidth())) + 1, int(std::ceil(natural.height())));
    setFixedSize(m_size);
    updateGeometry();
}

void CodeBlockBody::applyHighlight()
{
    // The base colour comes from the palette; the highlighter's spans are laid over each line as
    // extra formats, the way a syntax highlighter does, so the text itself is never rewritten.
    QPalette p = palette();
    const QColor text = CodeHighlightPalette::chatColor(CodeHighlighter::Role::plain, p);
    if (p.color(QPalette::Text) != text) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Text, text);
        setPalette(p);
    }
    std::vector<CodeHighlighter::Span> spans =
        CodeHighlighter::chatCodeSpans(m_code, m_language.value_or(QString()));
    if (m_cut.isCut()) {
        // Spans are in the code; the document holds the breaks the cut put in.
        for (CodeHighlighter::Span& span : spans) {
            const qsizetype start = m_cut.shownPosition(span.start);
            span.length = int(m_cut.shownPosition(span.start + span.length) - start);
            span.start = int(start);
        }
    }
    QTextDocument* doc = document();
    std::size_t next = 0;
    // Only lines whose colours changed are laid out again: while code streams in, the last lines.
    int dirtyFrom = -1;
    int dirtyEnd = -1;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
        const int end = start + block.length() - 1; // without the separator
        QList<QTextLayout::FormatRange> ranges;
        while (next < spans.size() && spans[next].start + spans[next].length <= start)
            ++next;
        for (std::size_t i = next; i < spans.size() && spans[i].start < end; ++i) {
            const int from = std::max(spans[i].start, start);
            const int to = std::min(spans[i].start + spans[i].length, end);
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            range.format.setForeground(CodeHighlightPalette::chatColor(spans[i].role, p));
            ranges.append(range);
        }
        QTextLayout* layout = block.layout();
        if (!layout || layout->formats() == ranges)
            continue;
        layout->setFormats(ranges);
        if (dirtyFrom < 0)
            dirtyFrom = start;
        dirtyEnd = start + block.length();
    }
    if (dirtyFrom >= 0)
        doc->markContentsDirty(dirtyFrom, dirtyEnd - dirtyFrom);
}

QMimeData* CodeBlockBody::createMimeDataFromSelection() const
{
    if (!m_cut.isCut())
        return QTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(m_cut.copied(m_code, cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

QSize CodeBlockBody::sizeHint() const
{
    return m_size;
}

void CodeBlockBody::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && AppPalette::isDarkPalette(palette()) != m_dark) {
        m_dark = !m_dark;
        applyHighlight();
    }
}

void CodeBlockBody::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // the block's horizontal scroller and the transcript take the wheel
}
