#include "chat/composer/ComposerEdit.h"

#include "components/ClipboardData.h"
#include "components/SlicedPaste.h"
#include "components/ThinScroller.h"
#include "platform/TextUtils.h"
#include "theme/UiFont.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The field turns every "\r\n" and lone "\r" into one line break; a held text does the same, so that
// what is sent does not depend on whether the text was held.
QString withPlainBreaks(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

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
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposerEdit::keepCaretOffNotice);
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposerEdit::keepCaretOffNotice);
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

QString ComposerEdit::heldNotice(qsizetype shown, qsizetype total)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2 characters; sending and copying take the whole text. "
                          "Typing is paused: Backspace or Delete clears it, a paste goes after it.")
        .arg(locale.toString(shown), locale.toString(total));
}

bool ComposerEdit::isPasting() const
{
    return m_paste->isPasting();
}

QString ComposerEdit::text() const
{
    return m_holding ? m_held : toPlainText();
}

void ComposerEdit::replaceText(const QString& text)
{
    if (TextUtils::hasLineLongerThan(text, longestShownLine)) {
        hold(text);
        return;
    }
    const bool wasHolding = m_holding;
    release();
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    // Undo must not bring back the shown head as if it were the text.
    if (wasHolding)
        document()->clearUndoRedoStacks();
}

void ComposerEdit::hold(QString text)
{
    m_held = withPlainBreaks(std::move(text));
    m_holding = true;
    // Shown first: a sliced paste under way ends on the change and gives back the field's editing.
    showHeld();
    setReadOnly(true);
    // Read-only, the field still selects and copies from the keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void ComposerEdit::showHeld()
{
    qsizetype head = std::min(longestShownLine, m_held.size());
    if (head < m_held.size() && m_held.at(head - 1).isHighSurrogate())
        --head;
    m_heldHeadEnd = int(head);
    // The change goes out with the text already held, so the draft takes the whole text.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(QStringView(m_held).first(head).toString(), QTextCharFormat());
    cursor.insertBlock();
    QTextCharFormat quiet;
    quiet.setForeground(palette().placeholderText());
    cursor.insertText(heldNotice(head, m_held.size()), quiet);
    cursor.endEditBlock();
    document()->clearUndoRedoStacks();
    // The caret waits where a paste would go: after the text, never on the notice under it, which
    // stays in view below it.
    cursor.setPosition(m_heldHeadEnd);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ComposerEdit::keepCaretOffNotice()
{
    if (!m_holding)
        return;
    const QTextCursor current = textCursor();
    if (current.position() <= m_heldHeadEnd && current.anchor() <= m_heldHeadEnd)
        return;
    // Selecting all, End, Down or a click below the text end at the text's end; a selection keeps its
    // anchor, so Select All still takes the whole text.
    QTextCursor clamped(document());
    clamped.setPosition(std::min(current.anchor(), m_heldHeadEnd));
    clamped.setPosition(std::min(current.position(), m_heldHeadEnd), QTextCursor::KeepAnchor);
    setTextCursor(clamped);
}

void ComposerEdit::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_held.clear();
    setReadOnly(false);
}

void ComposerEdit::insertNewline()
{
    if (m_holding)
        return;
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

void ComposerEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT returnPressed(event->modifiers());
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // No other place to move the focus to: the key is not text either.
        event->ignore();
        return;
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        break;
    }
    if (m_holding) {
        // The held text is one piece: it is copied, cut or removed whole, and a paste goes after it.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            QGuiApplication::clipboard()->setText(m_held);
            if (event->matches(QKeySequence::Cut))
                replaceText(QString());
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            insertFromMimeData(QGuiApplication::clipboard()->mimeData());
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            replaceText(QString());
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerEdit::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT tapped();
    QPlainTextEdit::mousePressEvent(event);
}

void ComposerEdit::insertFromMimeData(const QMimeData* source)
{
    if (!ClipboardData::isInsertable(source) || (isReadOnly() && !m_holding))
        return;
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    if (const std::optional<QClipboard::Mode> mode = SlicedPaste::otherProgramsClipboard(source)) {
        m_paste->fetchClipboard(*mode, [this](const QString& text) { pasteText(text); });
        return;
    }
    pasteText(source->text());
}

void ComposerEdit::pasteText(const QString& text)
{
    // A UTF-16 unit takes one to three bytes of UTF-8 (a surrogate pair four for its two): only a text
    // between the two bounds needs counting.
    if (text.size() > maxPasteBytes ||
        (text.size() * 3 > maxPasteBytes && utf8Length(text) > maxPasteBytes)) {
        Q_EMIT pasteRefused();
        return;
    }
    if (m_holding) {
        // No place inside the held text can be seen to paste at: a paste replaces all of it when all
        // is selected, and goes after it otherwise.
        const QTextCursor cursor = textCursor();
        const bool all = cursor.selectionStart() == 0 && cursor.selectionEnd() >= m_heldHeadEnd;
        replaceText(all ? text : m_held + text);
        return;
    }
    // Only a line that takes in the pasted text can grow: a short paste into short lines goes in as ever.
    const QTextCursor cursor = textCursor();
    const qsizetype around = document()->findBlock(cursor.selectionStart()).length() +
                             document()->findBlock(cursor.selectionEnd()).length();
    if (text.size() + around > longestShownLine) {
        const QString whole = toPlainText();
        const QString result = whole.isEmpty() ? text
                                               : whole.first(cursor.selectionStart()) + text +
                                                     whole.sliced(cursor.selectionEnd());
        if (TextUtils::hasLineLongerThan(result, longestShownLine)) {
            hold(result);
            return;
        }
    }
    m_paste->paste(text);
}

QMimeData* ComposerEdit::createMimeDataFromSelection() const
{
    if (!m_holding)
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    data->setText(m_held);
    return data;
}

void ComposerEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The notice under a held head is drawn in the placeholder's colour, which follows the theme.
    if (event->type() == QEvent::PaletteChange && m_holding)
        showHeld();
}
