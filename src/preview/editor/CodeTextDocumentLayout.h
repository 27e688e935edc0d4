#pragma once

#include <QFont>
#include <QPlainTextDocumentLayout>

#include <optional>
#include <utility>

// The plain-text layout of the code editor, with a width floor: the layout only knows the widths of the
// lines it has laid out, while the editor estimates the widest line of the whole text, so the horizontal
// scroll range covers a long line far below before it is ever shown.
//
// An edit's change is taken as the document reported it (see documentChanged).
//
// A document no editor shows is laid out by no one (setDeferred): Qt lays a changed line out at once,
// and a line of a megabyte (a minified file kept beside its pretty form) took a second each time a slice
// of it went in. Shown again, its lines are laid out as they are painted.
//
// Asked for the rectangle of a line not laid out yet while an Estimating object lives, it answers with the
// height of a line of the document's font instead of laying the line out: lines never wrap, so that is
// its height unless a character of another font makes it taller. For those who need rows, not glyphs
// (the gutter's numbers, the rows to repaint): laying a line of 8,000 characters out shapes all of them,
// and the first paint lays the lines shown out anyway, with their colours.
class CodeTextDocumentLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeTextDocumentLayout)

public:
    explicit CodeTextDocumentLayout(QTextDocument* document);

    class Estimating
    {
        Q_DISABLE_COPY_MOVE(Estimating)

    public:
        // Does nothing for another kind of layout.
        explicit Estimating(const QAbstractTextDocumentLayout* layout);
        ~Estimating();

    private:
        const CodeTextDocumentLayout* m_layout;
    };

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The height of a line of the document's font, as a line laid out has it.
    qreal lineHeight() const;

    void setMinimumWidth(qreal width);
    qreal minimumWidth() const { return m_minimumWidth; }

    QSizeF documentSize() const override;

    void setDeferred(bool deferred);
    bool isDeferred() const { return m_deferred; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Change
    {
        int from;
        int charsRemoved;
        int charsAdded;
    };

    qreal m_minimumWidth = 0;
    // The change the document is reporting, as it reported it.
    std::optional<Change> m_reported;
    bool m_deferred = false;
    bool m_changedWhileDeferred = false;
    mutable int m_estimating = 0;
    mutable std::optional<std::pair<QFont, qreal>> m_lineHeight;
};
