#pragma once

#include "markdown/CodeHighlighter.h"
#include "markdown/CodeStringScan.h"

#include <QPalette>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

// Colours the code editor's document with the editor's highlighter (`CodeHighlighter::highlightCode`),
// block by block. After an edit it re-colours only the blocks the edit can change: the string scan goes
// on from the last block before the edit whose state (inside a string or not, failed quotes ahead) it
// reached without reading the edited text, and stops at the first block after it where it is in the
// same state as before; YAML and CSS blocks also take their blank-line neighbourhood along. Once
// coloured, the result always equals a full highlight of the new text.
//
// Colouring is what costs: a long run of blocks to colour (a replaced or appended text, or a quote that
// turns thousands of lines into a string or back) is left uncoloured and coloured in slices of a few
// milliseconds on later turns, from its top; the editor colours what is on screen at once
// (colourBlocks). Only the string scan, which later colours depend on, runs as the text changes.
//
// What it must never do: touch the document's text (that would clear undo and move the cursor), walk
// the whole document on an ordinary keystroke, or hold the window longer than a slice.
class CodeSyntaxHighlighter final : public QSyntaxHighlighter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeSyntaxHighlighter)

public:
    explicit CodeSyntaxHighlighter(QObject* parent = nullptr);
    ~CodeSyntaxHighlighter() override;

    // Takes the document over, whatever it holds already. With no language (see
    // CodeHighlighter::isEditorLanguage) it does nothing with it until a language is set.
    void attach(QTextDocument* document);

    // Both re-colour the whole document (a long one in chunks, see replaceText()); the text and the
    // selection stay.
    void setLanguage(const QString& languageId);
    const QString& language() const { return m_language; }
    void setPalette(const QPalette& palette);

    // Runs `replace`, which replaces the text, and colours the new text afterwards in slices from the
    // top, so a file of many megabytes shows at once; colourBlocks() colours what is on screen first.
    void replaceText(const std::function<void()>& replace);
    // Runs `append`, which puts text in at the end: its strings are scanned as it goes in, and its
    // blocks are left to the slices, as a replaced text's (a file of many megabytes goes in at the
    // pace of a plain view; the editor colours the screen).
    void appendText(const std::function<void()>& append);
    // Colours `count` blocks from `from` without a word to the view: a chunk below the screen repaints
    // nothing. Says which blocks it coloured with `coloured`, for the view to repaint what it shows of
    // them.
    void colourBlocks(const QTextBlock& from, int count);
    // False for a block the slices have not reached yet.
    bool isColoured(const QTextBlock& block) const;
    // Whether every block from `first` to `last` is coloured.
    bool isColoured(const QTextBlock& first, const QTextBlock& last) const;
    void finishColouring();
    // Blocks coloured at a time within a slice, and the time after which a slice ends.
    static constexpr int chunkBlocks = 64;
    static constexpr double sliceBudgetMs = 4;
    // More blocks than this whose colours an edit changed are left to the slices, past what is on
    // screen.
    static constexpr int immediateBlocks = 200;
    // How long appending must pause before the slices colour what it brought.
    static constexpr int appendPauseMs = 50;

    // The roles applied to a block, one per code unit.
    std::vector<CodeHighlighter::Role> blockRoles(const QTextBlock& block) const;
    // Blocks coloured since the last reset (for tests and the benchmark).
    int colouredBlockCount() const { return m_colouredBlocks; }
    void resetColouredBlockCount() { m_colouredBlocks = 0; }
    // Blocks the string scan went over since the last reset (for tests).
    int scannedBlockCount() const { return m_scannedBlocks; }
    void resetScannedBlockCount() { m_scannedBlocks = 0; }

    // Blank lines a YAML key or a CSS property is followed over; past this many the neighbourhood stops.
    static constexpr int blankLineReach = 64;

Q_SIGNALS:
    // An edit left blocks to the slices that may be on screen.
    void leftUncoloured();
    // The blocks from `first` to `last` took new colours (see colourBlocks()).
    void coloured(const QTextBlock& first, const QTextBlock& last);

protected:
    void highlightBlock(const QString& text) override;

private:
    void beforeFormatting(int from, int charsRemoved, int charsAdded);
    void afterFormatting();
    void rescanStrings(const QTextBlock& restart, int resume, CodeHighlighter::StringFailureMarks marks,
                       const QTextBlock& firstEdited, const QTextBlock& lastEdited,
                       const QTextBlock& lastFormatted);
    void addNeighbourhood(const QTextBlock& first, const QTextBlock& last);
    std::vector<CodeHighlighter::Role> rolesOf(const QTextBlock& block, const QString& text) const;
    void rehighlightAll();
    void recolour();
    void colourNextChunk();
    // Leaves the blocks from `first` to `last` (to the end when invalid) to the slices.
    void leaveUncoloured(const QTextBlock& first, const QTextBlock& last);
    void updateFormats();
    // Connects to the document's changes around the base class's own slot; `withBase` false leaves
    // that slot out.
    void connectToDocument(QTextDocument* document, bool withBase);

    QString m_language;
    // The document attached, coloured or not.
    QPointer<QTextDocument> m_target;
    QPalette m_palette;
    std::array<QTextCharFormat, 6> m_formats;
    // Blocks outside the edit's own blocks whose colours the edit changed.
    std::vector<QTextBlock> m_pending;
    bool m_selfFormatting = false;
    bool m_appending = false;
    int m_forceNext = 0;
    // Start of the first block the slices have not coloured yet, null when all are; and of the last one
    // to colour, null for the document's end.
    QTextCursor m_uncoloured;
    QTextCursor m_uncolouredLast;
    QTimer m_chunkTimer;
    int m_colouredBlocks = 0;
    int m_scannedBlocks = 0;
    QMetaObject::Connection m_before;
    QMetaObject::Connection m_after;
};
