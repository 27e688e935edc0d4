#pragma once

#include "transcript/TranscriptTextCut.h"

#include <QPlainTextEdit>
#include <QTimer>

// The monospaced text inside a tool's data box: selectable, never wrapped, as tall as its lines (it
// never scrolls vertically), scrolling sideways under a horizontal gesture or Shift and the wheel
// while a vertical gesture goes on to the transcript. It lays out only the lines that are drawn, so a
// result of a megabyte or tens of thousands of lines opens at once; its height is counted, not laid
// out. Streamed output is appended, not set again. A final line feed shows no empty line. Lines are
// lineSpacing apart, which the plain-text layout knows nothing of: its blocks are given that much
// more height (each block is one line here), so drawing, hit testing and the counted height agree.
// Qt lays a line out whole even to draw a part of it, and holds a whole text in its document: a text
// longer than `shownChars` shows its head only, over a line that says so, and lines longer than
// `longestShownLine` are broken into lines of that length; copying takes the text's own characters
// (TranscriptTextCut). Every line is a block of its own in the document, which costs far more than its
// characters: a text of more than `shownLines` lines shows its first lines only, the same way. A long
// text goes into the document a piece per turn of the window (its height is counted at once, so
// nothing around it moves as the pieces come in).
class ToolDataText final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolDataText)

public:
    static constexpr int inset = 10;
    static constexpr int lineSpacing = 2;
    // Far wider than the box; a screenful of such lines still lays out at once.
    static constexpr qsizetype longestShownLine = 2048;
    // Lines are laid out only where drawn, so a long result is shown whole up to here.
    static constexpr qsizetype shownChars = 1024 * 1024;
    static constexpr qsizetype shownLines = 25'000;
    // What goes into the document in one turn.
    static constexpr qsizetype pieceLines = 2'000;
    static constexpr qsizetype pieceChars = 128 * 1024;

    explicit ToolDataText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Sets the text; when the new text extends the old one only the new tail is inserted.
    void setText(const QString& text);
    void setError(bool isError);
    int lineCount() const { return m_lines; }
    // Whether pieces of the text are still to go into the document.
    bool isFilling() const { return m_pendingFrom < m_pending.size(); }
    const TranscriptTextCut& cut() const { return m_cut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    qreal lineHeight() const;
    void applyColor();
    void fillPiece();

    QString m_text;
    TranscriptTextCut m_cut;
    // What is shown and not yet in the document: m_pending from m_pendingFrom on.
    QString m_pending;
    qsizetype m_pendingFrom = 0;
    QTimer m_fill;
    int m_lines = 1;
    bool m_isError = false;
};
