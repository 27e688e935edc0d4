#pragma once

#include <QPlainTextDocumentLayout>

// The plain-text layout of the code editor, with a width floor: the layout only knows the widths of the
// lines it has laid out, while the editor estimates the widest line of the whole text, so the horizontal
// scroll range covers a long line far below before it is ever shown.
//
// A document no editor shows is laid out by no one (setDeferred): Qt lays a changed line out at once,
// and a line of a megabyte (a minified file kept beside its pretty form) took a second each time a slice
// of it went in. Shown again, its lines are laid out as they are painted.
class CodeTextDocumentLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeTextDocumentLayout)

public:
    explicit CodeTextDocumentLayout(QTextDocument* document);

    void setMinimumWidth(qreal width);
    qreal minimumWidth() const { return m_minimumWidth; }

    QSizeF documentSize() const override;

    void setDeferred(bool deferred);
    bool isDeferred() const { return m_deferred; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal m_minimumWidth = 0;
    bool m_deferred = false;
    bool m_changedWhileDeferred = false;
};
