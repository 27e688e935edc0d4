/*
 * Shows one plain text in a read-only editor and answers layout questions without re-wrapping what
 * is on screen. The constructor gives two documents the same font, zero margin and wrapping: the
 * displayed one and m_measure, which heightForWidth lays out at each width asked for. setText cuts
 * the text through TranscriptTextCut, then either appends a streamed tail to both documents or
 * replaces both, adding the notice when only a head is shown. naturalWidth and heightForWidth keep
 * results in mutable members that the setters reset, and copying maps a selection back to the
 * whole text.
 */
#include "transcript/TranscriptText.h"

#include "transcript/TranscriptSurface.h"

#include "markdown/LongTextCut.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

TranscriptText::TranscriptText(const QString& text, const QFont& font, QWidget* parent)
    : QTextEdit(parent), m_measure(new QTextDocument(this))
{
    TranscriptSurface::makeReadOnlyText(this);
    setAcceptRichText(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setFont(font);
    document()->setDefaultFont(font);
    m_measure->setDocumentMargin(0);
    m_measure->setDefaultFont(font);
    // The measuring copy needs the same wrap mode as the editor, or its heights would follow other
    // line breaks than those shown.
    QTextOption option = m_measure->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_measure->setDefaultTextOption(option);
    // With height-for-width set, layouts ask heightForWidth for the row's height instead of using
    // the size hint alone.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void TranscriptText::setText(const QString& text)
{
    // The document check lets the first call through even when both texts are empty.
    if (text == m_text && !document()->isEmpty())
        return;
    TranscriptTextCut cut(text, shownChars, longestLaidOutLine);
    // For example, "Hel" then "Hello" appends "lo". If either cut is cut, what is shown is not the
    // text itself, so appending cannot be used.
    const bool grows = !m_text.isEmpty() && !m_cut.isCut() && !cut.isCut() && text.startsWith(m_text);
    // Appending keeps the lines already measured valid; any other change restarts naturalWidth's
    // scan from the first line.
    if (!grows) {
        m_widestLine = 0;
        m_measuredLines = 0;
    }
    m_measuredWidth = -1;
    if (grows) {
        // Streamed text only grows: append the tail to both documents.
        const QString tail = QStringView(text).mid(m_text.size()).toString();
        for (QTextDocument* doc : {document(), m_measure}) {
            QTextCursor cursor(doc);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(tail);
        }
    } else {
        // setPlainText drops block formats, so the line spacing is applied again below.
        setPlainText(cut.shown());
        m_measure->setPlainText(cut.shown());
        if (cut.showsHeadOnly()) {
            appendNotice(document(), cut);
            appendNotice(m_measure, cut);
        }
        applyFormat(document());
        applyFormat(m_measure);
    }
    // m_text keeps the whole text, not what is shown: copying and the next grows test use it.
    m_text = text;
    m_cut = std::move(cut);
    updateGeometry();
}

void TranscriptText::appendNotice(QTextDocument* doc, const TranscriptTextCut& cut)
{
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontItalic(true);
    // The notice goes in a block of its own after the last shown line, in italics.
    cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(TranscriptTextCut::notice(cut.headLength(), cut.textLength()), format);
}

void TranscriptText::setLineSpacing(qreal extra)
{
    m_lineSpacing = extra;
    m_measuredWidth = -1;
    applyFormat(document());
    applyFormat(m_measure);
    updateGeometry();
}

void TranscriptText::setMaximumLineCount(int lines)
{
    m_maxLines = lines;
    m_measuredWidth = -1;
    updateGeometry();
}

void TranscriptText::applyFormat(QTextDocument* doc)
{
    if (m_lineSpacing <= 0)
        return;
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    // LineDistanceHeight adds this many pixels between lines; merging over the whole document
    // keeps each block's other properties.
    cursor.mergeBlockFormat(format);
}

int TranscriptText::naturalWidth() const
{
    // The widest line, measured once per line: text that grows has only its new lines measured, and
    // a line too long to fit any column is not shaped at all.
    constexpr qsizetype longLine = 400;
    const QFontMetrics fm(font());
    const QString& shown = m_cut.shown();
    // For example, "ab\ncd": "ab" is complete and measured, m_measuredLines becomes 3, and "cd" is
    // open and stops the loop, so only it is measured again after text is appended.
    while (m_measuredLines < shown.size()) {
        qsizetype end = shown.indexOf(u'\n', m_measuredLines);
        const bool complete = end >= 0;
        if (!complete)
            end = shown.size();
        const QStringView line = QStringView(shown).mid(m_measuredLines, end - m_measuredLines);
        // A width beyond any column, so sizeHint's cap to maximumWidth decides.
        const int w = line.size() > longLine ? QWIDGETSIZE_MAX / 4 : fm.horizontalAdvance(line.toString());
        if (!complete) {
            m_openLineWidth = w; // the last line may still grow
            break;
        }
        m_widestLine = std::max(m_widestLine, w);
        m_measuredLines = end + 1;
    }
    const int open = m_measuredLines < shown.size() ? m_openLineWidth : 0;
    // A head shown alone is long: the line under it may take the whole width.
    const int notice = m_cut.showsHeadOnly() ? QWIDGETSIZE_MAX / 4 : 0;
    return std::max({m_widestLine, open, notice}) + 2; // the caret's room at the line end
}

int TranscriptText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // At least 1, so a narrow width never gives the document a zero or negative text width.
    const int textWidth = std::max(1, width - m.left() - m.right());
    if (textWidth == m_measuredWidth)
        return m_measuredHeight + m.top() + m.bottom();
    QTextDocument* doc = m_measure;
    if (doc->textWidth() != textWidth)
        doc->setTextWidth(textWidth); // lays the whole text out again, so only when it changes
    qreal height = doc->documentLayout()->documentSize().height();
    if (m_maxLines > 0) {
        int lines = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i) {
                if (++lines == m_maxLines) {
                    const QTextLine line = layout->lineAt(i);
                    height = std::min(height, layout->position().y() + line.y() + line.height());
                }
            }
        }
    }
    m_measuredWidth = textWidth;
    // Rounded up so a fractional last line is not clipped.
    m_measuredHeight = int(std::ceil(height));
    return m_measuredHeight + m.top() + m.bottom();
}

QSize TranscriptText::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The height is asked for at the capped width, the one the text will get.
    const int w = std::min(naturalWidth() + m.left() + m.right(), maximumWidth());
    return QSize(w, heightForWidth(w));
}

QSize TranscriptText::minimumSizeHint() const
{
    return QSize(std::min(40, sizeHint().width()), QFontMetrics(font()).height());
}

QMimeData* TranscriptText::createMimeDataFromSelection() const
{
    if (!m_cut.isCut())
        return QTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    const qsizetype shownEnd = m_cut.shown().size();
    // The notice starts after the block break at shownEnd, so a selection beginning past it holds
    // only notice text.
    if (cursor.selectionStart() > shownEnd)
        return QTextEdit::createMimeDataFromSelection(); // the notice alone
    auto* data = new QMimeData;
    // A selection reaching past the shown text takes the rest of the whole text.
    data->setText(m_cut.copied(m_text, cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TranscriptText::wheelEvent(QWheelEvent* event)
{
    // Ignored, the event goes on to the parent.
    event->ignore(); // never scrolls itself; the transcript does
}
