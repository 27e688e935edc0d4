/*
 * Reads the code editor's text on demand, through its view's document for lengths and ranges and
 * through its source for the whole text.
 */
#include "preview/editor/EditorTextBuffer.h"

#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"

#include <QTextCursor>
#include <QTextDocument>

qsizetype EditorTextBuffer::length() const
{
    // The document counts one closing paragraph separator of its own, so an empty document gives
    // 0.
    return m_editor.textView()->document()->characterCount() - 1;
}

QString EditorTextBuffer::text(qsizetype from, qsizetype to) const
{
    QTextCursor cursor(m_editor.textView()->document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    // The selection marks line breaks with U+2029; they become '\n' again.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

QString EditorTextBuffer::text() const
{
    return m_editor.source();
}
