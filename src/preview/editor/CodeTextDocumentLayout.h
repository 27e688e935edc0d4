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

private:
    qreal m_minimumWidth = 0;
};
