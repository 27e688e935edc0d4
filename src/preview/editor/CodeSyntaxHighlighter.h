#pragma once

#include "markdown/CodeHighlighter.h"
#include "markdown/CodeStringScan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTextBlock>
#include <QTextCharFormat>

#include <array>
#include <functional>
#include <vector>

// Colours the code editor's document with the editor's highlighter (`CodeHighlighter::highlightCode`),
// block by block, setting each line's formats on its layout itself. After an edit it re-colours only the
// blocks the edit can change: the string scan goes on from the last block before the edit whose state (inside
// a string or not, failed quotes ahead) it reached without reading the edited text, and stops at the first
// block after it where it is in the same state as before; YAML and CSS blocks also take their blank-line
// neighbourhood along. Once coloured, the result always equals a full highlight of the new text.
//
// Colours are what cost, in time and in memory (each coloured line keeps a layout and its ranges): a
// long run of blocks to colour (a replaced or appended text, or a quote that turns thousands of lines
// into a string or back) is left uncoloured, and only what the editor shows is coloured (colourBlocks),
// with a screen above and below it on the next turn. Lines never shown carry no colours. Only the
// string scan, which later colours depend on, runs over the whole text, and keeps no colours: over a
// text taken over (or any text past where it has got to) a slice per turn, a line reached by no slice
// yet staying uncoloured till one does; over an edit at once. What it keeps of a line is its scan
// state at the line's start, packed into the line's user state; a line's strings are found again from
// it when the line is coloured. Only a coloured line (or, rarely, one whose state does not fit) has an
// object of its own.
//
// Letting a document go touches only the lines it coloured: a pass over every line of a text of a
// quarter of a million lines (what a syntax highlighter of Qt's does when it lets its document go) held
// the window for half a second when edit mode took over from a laid-out JSON file.
//
// What it must never do: touch the document's text (that would clear undo and move the cursor), walk
// the whole document on an ordinary keystroke, or hold the window longer than a slice.
class CodeSyntaxHighlighter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeSyntaxHighlighter)

public:
    explicit CodeSyntaxHighlighter(QObject* parent = nullptr);
    ~CodeSyntaxHighlighter() override;

    // Takes the document over, whatever it holds already: a short text is coloured at once, a long one
    // left uncoloured (the editor colours what it shows, see colourBlocks()). With no language (see
    // CodeHighlighter::isEditorLanguage) it does nothing with it until a language is set.
    void attach(QTextDocument* document);

    // Both re-colour the whole document (a long one as it is shown, see replaceText()); the text and
    // the selection stay.
    void setLanguage(const QString& languageId);
    const QString& language() const { return m_language; }
    void setPalette(const QPalette& palette);

    // Runs `replace`, which replaces the text, and leaves the new text uncoloured, so a file of many
    // megabytes shows at once; colourBlocks() colours what is on screen.
    void replaceText(const std::function<void()>& replace);
    // Runs `append`, which puts text in at the end: its strings are scanned as it goes in, and its
    // blocks are left uncoloured, as a replaced text's (a file of many megabytes goes in at the pace of
    // a plain view; the editor colours the screen).
    void appendText(const std::function<void()>& append);
    // The editor shows the `count` blocks from `from`: colours those of them not coloured yet, without
    // a word to the view (a block off screen repaints nothing), and as many above and below them on
    // the next turns. Says which blocks it coloured with `coloured`, for the view to repaint what it
    // shows of them.
    void colourBlocks(const QTextBlock& from, int count);
    // False for a block not coloured since the text, the language or the palette last changed it.
    bool isColoured(const QTextBlock& block) const;
    // Whether every block from `first` to `last` is coloured.
    bool isColoured(const QTextBlock& first, const QTextBlock& last) const;
    // Scans what is left to scan and colours every block not coloured yet, shown or not (for tests).
    void finishColouring();
    // Whether the string scan has yet to reach the end of the text (it goes on on the next turns).
    bool isScanPending() const;
    // Scans at once as far as `last` can be coloured, when that lies at most `maxCharacters` past where
    // the scan has got to: the lines a view is about to show first are then coloured before they are
    // laid out (their colours would drop their layouts).
    void scanThrough(const QTextBlock& last, int maxCharacters);
    // Blocks the string scan goes over in a slice before it looks at the clock.
    static constexpr int scanStepBlocks = 64;
    // Whether the lines around those shown are still to be coloured on a later turn.
    bool isColouringPending() const { return m_aroundQueued; }
    // Blocks coloured at a time, and the time after which a slice (of the lines around the screen, or of
    // the string scan) ends.
    static constexpr int chunkBlocks = 64;
    // And characters a run of blocks reaches at most past its first block: 64 lines of a minified
    // script are half a million characters, which held a slice for a tenth of a second and more.
    static constexpr int chunkCharacters = 16 * 1024;
    static constexpr double sliceBudgetMs = 4;
    // More blocks than this whose colours an edit changed are left uncoloured, past what is on screen.
    static constexpr int immediateBlocks = 200;
    // A document up to this many blocks and characters is coloured whole when it is taken over or its
    // colours change. Both count: a minified script of 15 MB has fewer than 2,000 lines, each of 8,000
    // characters, and colouring all of them held the window for seconds.
    static constexpr int recolourAtOnceBlocks = 2000;
    static constexpr int recolourAtOnceCharacters = 128 * 1024;
    static bool isColouredAtOnce(const QTextDocument* document);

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
    // Coloured blocks whose colours are kept wherever the screen is (at least; more for a tall screen).
    // Past this many, the colours and the layouts of the blocks far from the screen are dropped, and
    // they are coloured again when shown: a long text read to its end would otherwise keep the colours
    // of every line it holds.
    static constexpr int keptBlocks = 2000;
    // Blocks whose colours are kept now (for tests).
    int keptBlockCount() const { return m_kept.count; }
    QTextDocument* document() const { return m_doc; }

    // The list of coloured blocks; a block's data takes its block out of the list when the block goes.
    struct KeptList;
    struct KeptLink
    {
        KeptLink* previous = nullptr;
        KeptLink* next = nullptr;
        KeptList* list = nullptr;
    };
    struct KeptList
    {
        void append(KeptLink* link);
        void remove(KeptLink* link);
        // Lets go of every block (another document, or none, is attached).
        void clear();
        KeptLink* first = nullptr;
        KeptLink* last = nullptr;
        int count = 0;
    };

Q_SIGNALS:
    // An edit may have left blocks on screen uncoloured: ones it changed, or ones it brought there.
    void leftUncoloured();
    // The blocks from `first` to `last` took new colours (see colourBlocks()).
    void coloured(const QTextBlock& first, const QTextBlock& last);

private:
    void beforeFormatting(int from, int charsRemoved, int charsAdded);
    void afterFormatting();
    // Scans the strings from the start of `restart`, whose state is `marks` and `resume`, and writes
    // the state of each block it enters; stops past `lastEdited` (if valid) at a block in the state it
    // held, at block number `cap`, or once `clock` has run past a slice. Returns the blocks written.
    int scanFrom(const QTextBlock& restart, int resume, CodeHighlighter::StringFailureMarks marks,
                 const QTextBlock& lastEdited, int cap, const QElapsedTimer* clock);
    void scanSlice();
    void scheduleScan();
    // The strings of a block whose state and the next one's are known.
    std::vector<std::pair<int, int>> stringsOf(const QTextBlock& block, const QString& text) const;
    bool isColourable(const QTextBlock& block) const;
    // Sets the colours of the `count` blocks from `from` on their layouts (a block that cannot be
    // coloured yet gets none) and tells the layout of them once.
    void applyColours(const QTextBlock& from, int count);
    void applyBlockColours(QTextBlock block);
    // Takes the colours off the given blocks, telling the layout of each run of neighbours.
    void clearColours(std::vector<std::pair<int, QTextBlock>>& blocks);
    // Takes the colours off every block it keeps colours for, and forgets them.
    void letColoursGo();
    void addNeighbourhood(const QTextBlock& first, const QTextBlock& last);
    std::vector<CodeHighlighter::Role> rolesOf(const QTextBlock& block, const QString& text) const;
    void rehighlightAll();
    void recolour();
    void colourNextChunk();
    void scheduleAround();
    // Colours the blocks among the `count` from `from` that are not coloured, in runs; with `clock`, no
    // run starts once a slice's budget is spent.
    void colourUncoloured(const QTextBlock& from, int count, const QElapsedTimer* clock = nullptr);
    void colourRun(const QTextBlock& from, int count);
    bool isLanguageColoured() const;
    bool isBlockColoured(const QTextBlock& block) const;
    // Marks the blocks from `first` to `last` (to the end when invalid) uncoloured.
    void leaveUncoloured(const QTextBlock& first, const QTextBlock& last);
    void updateFormats();
    // Drops the colours and layouts of the blocks far from those last shown once more are kept than
    // keptBlocks.
    void dropFarColours();

    QString m_language;
    // The document attached, coloured or not, and the one coloured (with a language).
    QPointer<QTextDocument> m_target;
    QPointer<QTextDocument> m_doc;
    QPalette m_palette;
    std::array<QTextCharFormat, 6> m_formats;
    // Blocks outside the edit's own blocks whose colours the edit changed.
    std::vector<QTextBlock> m_pending;
    bool m_selfFormatting = false;
    // Edited blocks are left uncoloured, for the editor to colour as it shows them (a long document
    // taken over), rather than coloured as the edit is reported.
    bool m_editsWait = false;
    // A text is being replaced or appended: its blocks are not coloured as it goes in.
    bool m_editsUncoloured = false;
    // The blocks of the edit being reported, from its report's start to its end.
    QTextBlock m_editedFirst;
    QTextBlock m_editedLast;
    bool m_appending = false;
    // Blocks from the first whose scan states are known, and the document's block count when it last
    // reported a change.
    int m_scanFrontier = 0;
    int m_blockCount = 0;
    bool m_scanQueued = false;
    // A block is coloured when its colours are from this round; a new text, language or palette starts
    // a new one, which leaves every block uncoloured at once.
    quint32 m_round = 1;
    // The number of the first block last shown (-1 for none) and how many were, for the lines around
    // them.
    int m_aroundBlock = -1;
    int m_aroundCount = 0;
    bool m_aroundQueued = false;
    // The coloured blocks, least recently coloured first.
    KeptList m_kept;
    int m_colouredBlocks = 0;
    int m_scannedBlocks = 0;
    QMetaObject::Connection m_before;
    QMetaObject::Connection m_after;
};
