#pragma once

#include <QPlainTextDocumentLayout>

#include <optional>

// The plain-text layout of the code editor, with a width floor: the layout only knows the widths of the
// lines it has laid out, while the editor estimates the widest line of the whole text, so the horizontal
// scroll range covers a long line far below before it is ever shown.
//
// An edit's change is taken as the document reported it (see documentChanged).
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
};
