#pragma once

#include <QPlainTextDocumentLayout>

// The plain-text layout of the code editor, with a width floor: the layout only knows the widths of the
// lines it has laid out, while the editor estimates the widest line of the whole text, so the horizontal
// scroll range covers a long line far below before it is ever shown.
class CodeTextDocumentLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeTextDocumentLayout)

public:
    explicit CodeTextDocumentLayout(QTextDocument* document);

    void setMinimumWidth(qreal width);
    qreal minimumWidth() const { return m_minimumWidth; }

    QSizeF documentSize() const override;

    // While set, changes of the document are not laid out. Only for colours given to a document that
    // nobody shows yet: a block whose colours change would otherwise be laid out at once, where a
    // block that is not laid out yet takes its colours along when it is first shown.
    void setIgnoringChanges(bool ignoring) { m_ignoringChanges = ignoring; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal m_minimumWidth = 0;
    bool m_ignoringChanges = false;
};
