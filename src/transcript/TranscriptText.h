#pragma once

#include "markdown/LongTextCut.h"
#include "transcript/TranscriptTextCut.h"

#include <QTextEdit>

// Text that comes from outside (the user, the engine, the model) shown as it is: always plain text,
// never taken for markup, selectable and copyable, wrapping at word boundaries and inside words too
// long for a line. A text too long to lay out whole shows its head only, its long lines in pieces,
// over a line that says so (TranscriptTextCut); copying a selection takes the text's own characters,
// and one that runs to the end of the head takes the rest of the text too. It reports its natural width
// (capped by the maximum width) as its size hint and its exact height for a width; it never scrolls, so the
// wheel goes on to the transcript.
class TranscriptText final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptText)

public:
    TranscriptText(const QString& text, const QFont& font, QWidget* parent = nullptr);

    // Lines longer than this are laid out in pieces of their own.
    static constexpr qsizetype longestLaidOutLine = LongTextCut::pieceChars;
    // A longer text shows this much of its head: the text is laid out twice (shown, and measured at
    // the widths the transcript asks about), and a bubble of a few hundred lines is all a reader reads.
    static constexpr qsizetype shownChars = 16 * 1024;

    QString text() const { return m_text; }
    // What is shown of the text.
    const TranscriptTextCut& cut() const { return m_cut; }
    void setText(const QString& text);
    // Extra space between lines, in pixels.
    void setLineSpacing(qreal extra);
    // Cuts the text to its first `lines` lines as laid out (0: no limit).
    void setMaximumLineCount(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void applyFormat(QTextDocument* doc);
    static void appendNotice(QTextDocument* doc, const TranscriptTextCut& cut);
    int naturalWidth() const;

    // Heights are measured on a copy of the text, so asking for another width never re-wraps the text
    // on screen.
    QTextDocument* m_measure;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    QString m_text;
    TranscriptTextCut m_cut;
    qreal m_lineSpacing = 0;
    int m_maxLines = 0;
    mutable int m_widestLine = 0;          // of the lines measured so far
    mutable qsizetype m_measuredLines = 0; // where the first line not yet measured starts
    mutable int m_openLineWidth = 0;
};
