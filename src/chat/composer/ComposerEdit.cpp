#include "chat/composer/ComposerEdit.h"

#include "components/ClipboardData.h"
#include "components/SlicedPaste.h"
#include "components/ThinScroller.h"
#include "theme/UiFont.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

ComposerEdit::ComposerEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composer"));
    setFrameShape(QFrame::NoFrame);
    setFont(UiFont::system(13));
    setPlaceholderText(placeholder);
    // Qt 6.4 does not expose placeholders to screen readers.
    setAccessibleName(placeholder);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Beyond eight lines the text scrolls under the thin overlay scroller of the other panes, which
    // takes no width from the text.
    m_scroller = ThinScroller::overlay(this, Qt::Vertical);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The visual line count changes with the text and with the width; both end in a size change of
    // the document layout, which is cheap to read (the count is kept by the document).
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerEdit::updateHeight);
    updateHeight();
    m_paste = new SlicedPaste(this);
    connect(m_paste, &SlicedPaste::finished, this, &ComposerEdit::pasteFinished);
}

QString ComposerEdit::pasteRefusedMessage()
{
    return QStringLiteral("Nothing was pasted: a message can hold at most %1 MB of text.")
        .arg(maxPasteBytes >> 20);
}

qint64 ComposerEdit::utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

bool ComposerEdit::isPasting() const
{
    return m_paste->isPasting();
}

void ComposerEdit::replaceText(const QString& text)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void ComposerEdit::insertNewline()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(QStringLiteral("\n"));
    setTextCursor(cursor);
    ensureCursorVisible();
}

int ComposerEdit::heightForLines(int lines) const
{
    const QMargins m = contentsMargins();
    const int text = lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin());
    return std::max(minHeight, text + m.top() + m.bottom());
}

void ComposerEdit::updateHeight()
{
    const int lines =
        std::clamp(int(document()->documentLayout()->documentSize().height()), minLines, maxLines);
    if (lines == m_lines && height() == heightForLines(lines))
        return;
    m_lines = lines;
    setFixedHeight(heightForLines(lines));
    updateGeometry();
}

QSize ComposerEdit::sizeHint() const
{
    return QSize(QPlainTextEdit::sizeHint().width(), heightForLines(m_lines));
}

QSize ComposerEdit::minimumSizeHint() const
{
    return QSize(80, heightForLines(minLines));
}

bool ComposerEdit::event(QEvent* event)
{
    // QWidget::event turns Tab into focus navigation before keyPressEvent would see it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            m_handlers.tab && m_handlers.tab()) {
            key->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_handlers.returnKey)
            m_handlers.returnKey(event->modifiers());
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_handlers.arrow && m_handlers.arrow(event->key() == Qt::Key_Up ? -1 : 1)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // No other place to move the focus to: the key is not text either.
        event->ignore();
        return;
    case Qt::Key_Escape:
        if (m_handlers.escape && m_handlers.escape()) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerEdit::mousePressEvent(QMouseEvent* event)
{
    if (m_handlers.tapped)
        m_handlers.tapped();
    QPlainTextEdit::mousePressEvent(event);
}

void ComposerEdit::insertFromMimeData(const QMimeData* source)
{
    if (!ClipboardData::isInsertable(source) || isReadOnly())
        return;
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    // A UTF-16 unit takes one to three bytes of UTF-8 (a surrogate pair four for its two): only a text
    // between the two bounds needs counting.
    if (text.size() > maxPasteBytes ||
        (text.size() * 3 > maxPasteBytes && utf8Length(text) > maxPasteBytes)) {
        Q_EMIT pasteRefused();
        return;
    }
    m_paste->paste(text);
}
