#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <functional>

class QPlainTextEdit;
class QTextDocument;

// Puts a long text into a plain-text editor a slice per event-loop turn, so a file of many megabytes
// never stalls the window while its lines are laid out. Each slice is sized from how long the last
// one took, so that a turn stays near `turnBudgetMs` whatever the editor does with the text (a
// highlighter colouring it, say): slices grow where inserting is cheap, which keeps the number of
// turns and of document updates down. A slice goes in in a few pieces and ends at the first piece
// that finds its time up, so text that costs more than the last slice's holds the window no longer. Only a
// slice that starts on screen repaints the editor. The editor is read-only and keeps no undo history while it
// fills; a new fill replaces any fill still under way.
class PlainTextFeeder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainTextFeeder)

public:
    // Characters per turn: large enough that small files go in at once, small enough to keep a turn
    // to a few milliseconds.
    static constexpr qsizetype defaultSliceLength = 16 * 1024;
    static constexpr qsizetype minimumSliceLength = 4 * 1024;
    static constexpr qsizetype maximumSliceLength = 1024 * 1024;
    static constexpr double turnBudgetMs = 4;
    // A slice goes in as this many pieces at most, the clock read after each.
    static constexpr int piecesPerSlice = 4;
    // How often the editor learns the new length (its scroll range) while the text goes in.
    static constexpr int sizeIntervalMs = 100;
    // How long a drain waits for the fills under way before it looks again.
    static constexpr int drainWaitMs = 25;

    explicit PlainTextFeeder(QPlainTextEdit* editor, QObject* parent = nullptr);
    ~PlainTextFeeder() override;

    // Replaces the editor's text; `done` runs once the last slice is in (synchronously for a text that
    // fits one slice).
    void fill(const QString& text, std::function<void()> done = {});
    // Puts `text` after the editor's text the same way, leaving the caret, the selection and the scroll
    // where they are; `done` runs once it is in. During a fill it goes in after the fill's text, and
    // the fill's `done` then runs after it as well. A file that only grew thus costs what it gained.
    void append(const QString& text, std::function<void()> done = {});
    bool isFilling() const { return m_filling; }
    // Empties the editor a slice per turn from the end, from the next turn on, and runs `done` once it
    // is empty. It waits while any feeder is filling: the file being opened goes first. Letting go of a
    // document of a million lines in one piece holds the window for a fifth of a second. The document
    // reports none of these removals. A fill started meanwhile replaces the drain, whose `done` then
    // never runs.
    void drain(std::function<void()> done);
    bool isDraining() const { return m_draining; }
    // Ends a fill, append or drain under way where it stands; its `done` does not run. The editor's
    // text, read-only state and undo are left to whoever stops it.
    void stop();
    // The length of the first slice of each fill; later ones follow the time the last one took.
    void setSliceLength(qsizetype length) { m_firstSliceLength = length; }
    // Puts each slice in instead of the feeder: it must insert exactly `slice` at `end`, the end of the
    // editor's text, with `insert`. The place for an owner to measure or colour what a slice brings as
    // it goes in.
    using Inserter = std::function<void(QTextCursor& end, QStringView slice)>;
    void setInserter(Inserter inserter) { m_inserter = std::move(inserter); }
    // Inserts `text` at `cursor` without laying out the line the cursor ends on. A cursor lays out its
    // line after every edit made outside an edit block. Below the screen that is wasted, and after an
    // insertion that ends with a line break it can cost a pass over the whole document: the plain-text
    // layout then holds the new empty line for the document's widest, finds it narrower when it lays
    // it out, and measures every line again.
    static void insert(QTextCursor& cursor, QStringView text);

Q_SIGNALS:
    // A fill (not an append) has begun: the editor's text is being replaced whole.
    void fillStarted();

private:
    void feedSlice();
    // Removes the editor's old text a slice per turn while it is long, then starts the feed.
    void clearSlice();
    // Where a piece of the text that would end at `end` ends: never inside a surrogate pair or a
    // "\r\n", nor right after a line break while more text follows (see `insert`).
    qsizetype pieceEndFrom(qsizetype end) const;
    void drainSlice();
    // Removes the cursor's selection, a slice of a long text, without the document copying what is
    // left of its text; endRemovals() ends a run of such removals.
    void removeKeepingTheBuffer(QTextCursor& cursor);
    void endRemovals(QTextDocument* document);
    // Runs `step` on a later turn, unless a new fill or drain has begun by then.
    void schedule(void (PlainTextFeeder::*step)(), int delayMs = 0);
    // Sizes the next slice from the time the last one took to put `done` characters in.
    void adaptSliceLength(const QElapsedTimer& lastSlice, qsizetype done);
    void setFilling(bool filling);
    static inline int s_fillsUnderWay = 0;

    QPointer<QPlainTextEdit> m_editor;
    // The document a fill or append goes into: should the editor show another one, the fill ends there
    // and never goes on into that one.
    QPointer<QTextDocument> m_document;
    QString m_text;
    qsizetype m_offset = 0;
    QTextCursor m_end;
    qsizetype m_firstSliceLength = defaultSliceLength;
    qsizetype m_sliceLength = defaultSliceLength;
    bool m_filling = false;
    bool m_draining = false;
    bool m_wasReadOnly = false;
    // Undo is on in the document for the removals of a long text's slices (see removeKeepingTheBuffer).
    bool m_removing = false;
    // The text goes after what the editor holds: its caret and scroll stay.
    bool m_appending = false;
    QTimer m_stepTimer;
    void (PlainTextFeeder::*m_step)() = nullptr;
    QElapsedTimer m_sizeSent;
    std::function<void()> m_done;
    Inserter m_inserter;
};
