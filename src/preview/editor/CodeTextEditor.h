#pragma once

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CodeDocumentHandOver;
class CodeFindBar;
class CodeHorizontalScrollIndicatorView;
class CodeLineNumberGutterView;
class CodeSyntaxHighlighter;
class CodeTextView;
class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTimer;

// The preview pane's code editor: a line-number gutter, the text view with the editor's syntax colours,
// a capsule thumb in place of the horizontal scroll bar along the bottom, and a find bar. The caller
// hands it the text (its own, or a document it lends, see showDocument), the language, a reset id,
// whether it may be edited and whether a pane divider is being dragged; every edit goes straight into
// the document shown, which is where its owner reads the text back. Saving is the window's command.
//
// What it must never do: replace the text when the caller hands it the text it already shows (that
// would clear undo and move the cursor), re-colour by replacing the text, or measure the whole text on
// a keystroke.
class CodeTextEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeTextEditor)

public:
    static constexpr int gutterWidth = 34;  // up to four-digit line numbers; wider past them
    static constexpr int thumbInset = 5;    // from the gutter to the thumb strip, and from its right end
    static constexpr qreal lineHeight = 20; // of the size estimate
    static constexpr qreal topInset = 18;
    static constexpr qreal sideInset = 7;
    // Characters of the string scan a document newly shown has done at once, so as to colour its first
    // screen before it is drawn (past them, the screen is coloured as the scan's slices reach it).
    static constexpr int screenScanCharacters = 2 * 1024 * 1024;

    explicit CodeTextEditor(QWidget* parent = nullptr);
    ~CodeTextEditor() override;

    CodeTextView* textView() const { return m_textView; }
    CodeLineNumberGutterView* gutterView() const { return m_gutter; }
    CodeHorizontalScrollIndicatorView* horizontalIndicatorView() const { return m_indicator; }
    CodeFindBar* findBar() const { return m_findBar; }
    CodeSyntaxHighlighter* highlighter() const { return m_highlighter; }

    // The text as the document holds it: its lines joined by "\n".
    QString source() const;
    // Replaces the text only when it differs from what is shown; the selection stays at its numeric
    // place, cut to the new end. Undo starts afresh.
    void setSource(const QString& source);
    QString language() const;
    // Re-colours; text and selection stay.
    void setLanguage(const QString& languageId);
    const QString& resetID() const { return m_lastResetID; }
    // A new id scrolls to the top once the current event is handled; nothing else changes.
    void setResetID(const QString& resetID);
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable);
    bool isResizeActive() const { return m_isResizeActive; }
    // While true, the width estimate and the document frame wait; the change back to false brings
    // both up to date at once.
    void setResizeActive(bool active);
    // Whether keys may change the text now (in edit mode, and nothing else putting text in); the text
    // can still be selected either way.
    void setAcceptsTyping(bool accepts);
    // Shows `document`, which stays its owner's, or (null) the editor's own document again. Colours,
    // the size estimate and the gutter follow the document shown.
    void showDocument(QTextDocument* document);
    // The same for a document that may be long and that no view has shown (its lines have no layout
    // objects yet), or that another view's document replaced since: a long one is made ready a slice per
    // turn (CodeDocumentHandOver) and shown once it is, the text shown until then staying on screen and
    // taking no keys. A short one is shown at once. `then` runs once `document` is shown, and never if
    // another document is asked for first.
    void showDocumentSoon(QTextDocument* document, std::function<void()> then = {});
    // A document is being made ready to be shown (see showDocumentSoon).
    bool isHandingOver() const;
    // Keeps the gutter at least as wide as `lineCount` lines need (0 drops the reservation), from the
    // next change of the text on. A text put in a slice at a time reserves its final count before the
    // first slice: every change of the text view's width lays out each line of the document again, so
    // widening at 10,000 and then at 100,000 lines would stall on the document filled so far.
    void reserveLineNumbers(int lineCount);
    // Puts `text` in at `end`, the end of the document, as a long text's slices go in: its lines are
    // measured for the width estimate from `text` itself, and what of them is on screen is coloured at
    // once, the rest when shown (see CodeSyntaxHighlighter::appendText). Reading each new line back from the
    // document for these costs a text of many megabytes a few tenths of a second.
    void appendText(QTextCursor& end, QStringView text);
    // For an editor about to go away, its text already removed: the text view takes an empty document
    // and the old one is deleted on a pool thread once the editor has gone. A document's character buffer
    // keeps every character that ever went in, and giving a hundred megabytes back to the system holds the
    // thread that frees them for ten or twenty milliseconds. The editor's own document, when another is
    // shown, goes the same way, and so does `alsoLetGo`, a document of another owner that this editor
    // does not show (its owner no longer touches it). The editor shows nothing and colours nothing from
    // then on.
    void releaseDocumentInBackground(QTextDocument* alsoLetGo = nullptr);

    void scrollToTop();
    void openFindBar();

    // Lines of a text: its pieces between "\n" (so a trailing "\n" adds an empty line), at least 1.
    static int lineCountOf(const QString& source);
    // The size the text needs: height = lines × 20 + 36 + 48; width = widest line (a tab counted as four
    // spaces, measured by `measure`) + 7 + 44; each at least the content size.
    static QSizeF estimateTextAreaSize(const QString& source, const QSizeF& contentSize,
                                       const std::function<qreal(QStringView)>& measure);
    // A selection (location, length) after the text became `newLength` long.
    struct Range
    {
        int location = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };
    static Range clampedRange(Range range, int newLength);

    // The current estimate (without the content size) and the width of a line in the editor's font.
    QSizeF estimatedTextAreaSize() const;
    qreal measureLine(QStringView line) const;
    // Whether the lines on screen are coloured.
    bool isScreenColoured() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Shows `document`; with `widestLine` its lines need not be measured again.
    void display(QTextDocument* document, std::optional<qreal> widestLine);
    void updateEditable();
    void layoutChildren();
    int currentGutterWidth() const;
    void updateDocumentFrame();
    // Measures the lines of text about to go in at the end; the change it makes measures nothing more.
    void measureAppendedText(QStringView text);
    void estimateAll();
    void colourVisibleBlocks();
    // Repaints the rows of the screen that show blocks that took new colours.
    void repaintColoured(const QTextBlock& first, const QTextBlock& last);
    // Lines the screen shows at most (at least 50), and the last of them from `top`.
    int screenLines() const;
    static QTextBlock screenBottom(const QTextBlock& top, int lines);
    void documentChanged(int from, int charsRemoved, int charsAdded);

    CodeTextView* m_textView;
    QTextDocument* m_ownDocument;
    CodeLineNumberGutterView* m_gutter;
    CodeHorizontalScrollIndicatorView* m_indicator;
    CodeFindBar* m_findBar;
    CodeSyntaxHighlighter* m_highlighter;
    CodeDocumentHandOver* m_handOver;
    // What runs once the document being made ready is shown.
    std::function<void()> m_afterHandOver;

    QString m_lastResetID;
    bool m_isEditable = false;
    bool m_acceptsTyping = true;
    bool m_isResizeActive = false;
    bool m_estimateStale = false;
    bool m_isReplacing = false;
    bool m_released = false;
    qreal m_widestLine = 0;
    bool m_appendMeasured = false;
    qreal m_spaceAdvance = 0;
    int m_reservedLines = 0;
};
