#pragma once

#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>
#include <vector>

class SlicedPaste;

// The text view of the code editor: a plain-text edit that never wraps, with its own horizontal scroll
// bar hidden (the editor draws a thumb instead). A long paste goes in a slice per turn. Ctrl+F asks for
// the find bar.
//
// What it must never do: save on its own. Ctrl+S has one route, the window's "Save File" action, which
// takes the press before this view sees it whenever it is enabled; otherwise this view swallows it, so
// it never types.
class CodeTextView final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeTextView)

public:
    explicit CodeTextView(QWidget* parent = nullptr);

    // Returns true when it used an Escape press (closing the find bar).
    void setOnEscape(std::function<bool()> onEscape) { m_onEscape = std::move(onEscape); }
    // Read-only text can still be selected with the mouse and the keyboard.
    void setEditable(bool editable);
    // Shows `document`, which stays its owner's: the view's font, margins and tab width go with it.
    void showDocument(QTextDocument* document);

    // Where the gutter finds the lines: the first block on screen and a block's rectangle in viewport
    // coordinates.
    QTextBlock topBlock() const { return firstVisibleBlock(); }
    QRectF blockRectInViewport(const QTextBlock& block) const;

    // Drops the glyphs kept for the long lines shown (see paintEvent); before the document goes.
    void letGoOfKeptGlyphs();

    // Replaces the selection with `text` as a paste of it would, a long text a slice per turn.
    void pasteText(const QString& text);
    // The same for the text another program holds on the clipboard, fetched off the window's thread
    // first (SlicedPaste::fetchClipboard): the paste is under way from the call on.
    void pasteFromOtherProgram(QClipboard::Mode mode = QClipboard::Clipboard);
    // A long paste is going in a slice per turn (read-only meanwhile).
    bool isPasting() const;
    SlicedPaste* slicedPaste() const { return m_paste; }

    static bool isSaveKey(const QKeyEvent* event);
    static bool isFindKey(const QKeyEvent* event);

Q_SIGNALS:
    void findRequested();
    // The viewport was resized, scrolled or repainted in part: the gutter and the thumb follow.
    void viewportChanged();
    // A paste is about to go in a slice per turn; at no point does it add more than `addedLines` lines
    // to the count the text has now.
    void longPasteStarting(int addedLines);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void updateTabStop();

    // Lines at least this long keep their glyphs while they are shown.
    static constexpr int keptGlyphsLength = 1000;
    // Sets the vertical scroll range as the plain-text edit does, taking a line not laid out yet as one
    // row of the line height (see CodeTextDocumentLayout::Estimating): its own count leaves such a line
    // out.
    void correctScrollRange();
    void followLayout();
    void keepGlyphsOfLongLinesShown();
    static void letGoOfGlyphs(const QTextBlock& block);

    std::function<bool()> m_onEscape;
    SlicedPaste* m_paste;
    // The long lines shown at the last paint, whose layouts keep their glyphs.
    std::vector<QTextCursor> m_glyphsKept;
    QMetaObject::Connection m_sizeFollowed;
};
