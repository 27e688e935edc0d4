#include "transcript/TranscriptText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

TranscriptText::TranscriptText(const QString& text, const QFont& font, QWidget* parent)
    : QTextEdit(parent), m_measure(new QTextDocument(this))
{
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    document()->setDocumentMargin(0);
    setFont(font);
    document()->setDefaultFont(font);
    m_measure->setDocumentMargin(0);
    m_measure->setDefaultFont(font);
    QTextOption option = m_measure->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_measure->setDefaultTextOption(option);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void TranscriptText::setText(const QString& text)
{
    if (text == m_text && !document()->isEmpty())
        return;
    m_text = text;
    m_naturalWidth = -1;
    m_measuredWidth = -1;
    setPlainText(text);
    m_measure->setPlainText(text);
    applyFormat(document());
    applyFormat(m_measure);
    updateGeometry();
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
    cursor.mergeBlockFormat(format);
}

int TranscriptText::naturalWidth() const
{
    if (m_naturalWidth < 0) {
        const QFontMetrics fm(font());
        int w = 0;
        for (const auto& line : QStringView(m_text).split(u'\n'))
            w = std::max(w, fm.horizontalAdvance(line.toString()));
        m_naturalWidth = w + 2; // the caret's room at the line end
    }
    return m_naturalWidth;
}

int TranscriptText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int textWidth = std::max(1, width - m.left() - m.right());
    if (textWidth == m_measuredWidth)
        return m_measuredHeight + m.top() + m.bottom();
    QTextDocument* doc = m_measure;
    doc->setTextWidth(textWidth);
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
    m_measuredHeight = int(std::ceil(height));
    return m_measuredHeight + m.top() + m.bottom();
}

QSize TranscriptText::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = std::min(naturalWidth() + m.left() + m.right(), maximumWidth());
    return QSize(w, heightForWidth(w));
}

QSize TranscriptText::minimumSizeHint() const
{
    return QSize(std::min(40, sizeHint().width()), QFontMetrics(font()).height());
}

void TranscriptText::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // never scrolls itself; the transcript does
}
