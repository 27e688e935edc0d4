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
// block by block. After an edit it re-colours only the blocks the edit can change: the string scan starts
// again at the last block before the edit that no string or failed quote reaches into, and stops at the
// first block after it where it is in the same clean state as before; YAML and CSS blocks also take their
// blank-line neighbourhood along. The result always equals a full highlight of the new text.
//
// What it must never do: touch the document's text (that would clear undo and move the cursor), or walk
// the whole document on an ordinary keystroke.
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

    // Runs `replace`, which replaces the text, and colours the new text afterwards a chunk of blocks per
    // event-loop turn from the top, so a file of many megabytes shows at once; colourBlocks() colours
    // what is on screen first.
    void replaceText(const std::function<void()>& replace);
    // Runs `append`, which puts text in at the end, and colours the blocks it changes at once from the
    // text the string scan reads anyway, rather than through the base class, which would read each
    // block's text again and compare its formats a character at a time: a third of the time a file of
    // many megabytes takes to go in. The colours are those an edit gives.
    void appendText(const std::function<void()>& append);
    void colourBlocks(const QTextBlock& from, int count);
    // False for a block the chunks have not reached yet.
    bool isColoured(const QTextBlock& block) const;
    void finishColouring();
    static constexpr int chunkBlocks = 500;

    // The roles applied to a block, one per code unit.
    std::vector<CodeHighlighter::Role> blockRoles(const QTextBlock& block) const;
    // Blocks coloured since the last reset (for tests and the benchmark).
    int colouredBlockCount() const { return m_colouredBlocks; }
    void resetColouredBlockCount() { m_colouredBlocks = 0; }

    // Blank lines a YAML key or a CSS property is followed over; past this many the neighbourhood stops.
    static constexpr int blankLineReach = 64;

protected:
    void highlightBlock(const QString& text) override;

private:
    void beforeFormatting(int from, int charsRemoved, int charsAdded);
    void afterFormatting();
    void rescanStrings(const QTextBlock& restart, CodeHighlighter::StringFailureMarks marks,
                       const QTextBlock& firstEdited, const QTextBlock& lastEdited,
                       const QTextBlock& lastFormatted);
    void addNeighbourhood(const QTextBlock& first, const QTextBlock& last);
    std::vector<CodeHighlighter::Role> rolesOf(const QTextBlock& block, const QString& text) const;
    void rehighlightAll();
    void recolour();
    void colourNextChunk();
    void updateFormats();
    // Connects to the document's changes around the base class's own slot; `withBase` false leaves
    // that slot out.
    void connectToDocument(QTextDocument* document, bool withBase);
    // `isNew`: the block came with the text going in.
    void colourDirectly(QTextBlock block, const QString& text, bool isNew);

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
    // Start of the first block the chunks have not coloured yet; null when all are.
    QTextCursor m_uncoloured;
    QTimer m_chunkTimer;
    int m_colouredBlocks = 0;
    QMetaObject::Connection m_before;
    QMetaObject::Connection m_after;
};
