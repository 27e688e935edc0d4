#include "transcript/tools/ToolDataText.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"
#include "transcript/TranscriptSurface.h"

#include <QFontMetricsF>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>

namespace {

// The plain-text layout lays out a block only when it is drawn and reads every block's place from its
// bounding rectangle, so adding the spacing there costs nothing per line that is not shown.
class SpacedLinesLayout final : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        if (rect.isValid() && block.next().isValid())
            rect.setHeight(rect.height() + ToolDataText::lineSpacing);
        return rect;
    }
};

} // namespace

ToolDataText::ToolDataText(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* spaced = new QTextDocument(this);
    spaced->setDocumentLayout(new SpacedLinesLayout(spaced));
    setDocument(spaced);
    TranscriptSurface::makeReadOnlyText(this);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(UiFont::monospaced(11.5));
    document()->setDocumentMargin(inset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColor();
    m_fill.setSingleShot(true);
    m_fill.setInterval(0);
    connect(&m_fill, &QTimer::timeout, this, &ToolDataText::fillPiece);
}

namespace {

// Output usually ends with a line feed; the box does not show the empty line after it.
QStringView shown(const QString& text)
{
    return text.endsWith(u'\n') ? QStringView(text).chopped(1) : QStringView(text);
}

// How much of the head may be shown: at most `shownChars`, and no further than the end of the line
// numbered `shownLines`.
qsizetype headLimit(const QString& text)
{
    qsizetype lineEnd = -1;
    for (qsizetype line = 0; line < ToolDataText::shownLines; ++line) {
        lineEnd = text.indexOf(u'\n', lineEnd + 1);
        if (lineEnd < 0 || lineEnd >= ToolDataText::shownChars)
            return ToolDataText::shownChars;
    }
    // A final line feed is not shown as a line of its own.
    return lineEnd + 1 == text.size() ? ToolDataText::shownChars : lineEnd;
}

// Where the piece of `text` that goes into the document in one turn ends: after `pieceLines` lines
// or `pieceChars` characters, never between the two halves of a surrogate pair.
qsizetype pieceEnd(QStringView text)
{
    const qsizetype limit = std::min(text.size(), ToolDataText::pieceChars);
    qsizetype end = -1;
    for (qsizetype line = 0; line < ToolDataText::pieceLines; ++line) {
        end = text.first(limit).indexOf(u'\n', end + 1);
        if (end < 0)
            break;
    }
    qsizetype cut = end < 0 ? limit : end + 1;
    if (cut < text.size() && cut > 0 && text[cut - 1].isHighSurrogate())
        ++cut;
    return cut;
}

} // namespace

void ToolDataText::setText(const QString& text)
{
    if (text == m_text && !document()->isEmpty())
        return;
    const QStringView before = shown(m_text);
    const QStringView after = shown(text);
    TranscriptTextCut cut(text, headLimit(text), longestShownLine);
    // The document holds all of the old text only once its pieces are in; until then a new text is
    // set anew.
    const bool extends = !isFilling() && after.startsWith(before);
    m_fill.stop();
    m_pending.clear();
    m_pendingFrom = 0;
    if (extends && m_cut.showsHeadOnly() && cut.showsHeadOnly() && cut.headLength() == m_cut.headLength()) {
        // Output streamed past the head: the same head, only the line that says how much is shown
        // changes.
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(TranscriptTextCut::notice(cut.headLength(), cut.textLength()));
    } else if (extends && !before.isEmpty() && !m_cut.isCut() && !cut.isCut()) {
        const QStringView tail = after.mid(before.size());
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(tail.toString());
        m_lines += int(tail.count(u'\n'));
    } else {
        QString plain = cut.shown();
        if (!cut.showsHeadOnly() && plain.endsWith(u'\n'))
            plain.chop(1);
        if (cut.showsHeadOnly())
            plain += u'\n' + TranscriptTextCut::notice(cut.headLength(), cut.textLength());
        m_lines = int(plain.count(u'\n')) + 1;
        const qsizetype first = pieceEnd(plain);
        if (first < plain.size()) {
            setPlainText(plain.first(first));
            m_pending = std::move(plain);
            m_pendingFrom = first;
            m_fill.start();
        } else {
            setPlainText(plain);
        }
    }
    m_text = text;
    m_cut = std::move(cut);
    updateGeometry();
}

void ToolDataText::fillPiece()
{
    const QStringView rest = QStringView(m_pending).sliced(m_pendingFrom);
    const qsizetype end = pieceEnd(rest);
    // One change for the whole piece: line by line, the layout would be told of every line.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(rest.first(end).toString());
    cursor.endEditBlock();
    m_pendingFrom += end;
    if (isFilling()) {
        m_fill.start();
    } else {
        m_pending.clear();
        m_pendingFrom = 0;
    }
}

QMimeData* ToolDataText::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!m_cut.isCut() || cursor.selectionStart() > m_cut.shown().size())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(m_cut.copied(m_text, cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void ToolDataText::setError(bool isError)
{
    m_isError = isError;
    applyColor();
}

void ToolDataText::applyColor()
{
    QPalette p = palette();
    const QColor text = m_isError ? AppPalette::systemRedText().resolve(this)
                                  : AppPalette::foreground(AppPalette::ForegroundLevel::primary, this);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void ToolDataText::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The palette of the window changed (light/dark): recolour. Our own setPalette also lands here,
    // so compare before writing.
    if (event->type() == QEvent::PaletteChange) {
        const QColor want = m_isError ? AppPalette::systemRedText().resolve(this)
                                      : AppPalette::foreground(AppPalette::ForegroundLevel::primary, this);
        if (palette().color(QPalette::Text) != want)
            applyColor();
    }
}

qreal ToolDataText::lineHeight() const
{
    // Every line is one unwrapped line in one font, laid out as high as the font: counting lines
    // gives the height without laying any of them out.
    const QFontMetricsF fm(font());
    return std::ceil(fm.ascent() + fm.descent());
}

QSize ToolDataText::sizeHint() const
{
    return QSize(200, int(std::ceil(m_lines * lineHeight())) + (m_lines - 1) * lineSpacing + 2 * inset);
}

QSize ToolDataText::minimumSizeHint() const
{
    return QSize(40, sizeHint().height());
}

void ToolDataText::wheelEvent(QWheelEvent* event)
{
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y(), 0);
    if (std::abs(delta.y()) > std::abs(delta.x()) || delta.x() == 0) {
        event->ignore(); // vertical: the transcript scrolls
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - delta.x() / 2);
    event->accept();
}
