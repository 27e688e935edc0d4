#include "preview/editor/PlainTextFeeder.h"

#include "preview/editor/CodeTextDocumentLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

PlainTextFeeder::PlainTextFeeder(QPlainTextEdit* editor, QObject* parent) : QObject(parent), m_editor(editor)
{
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        if (const auto step = std::exchange(m_step, nullptr))
            (this->*step)();
    });
}

PlainTextFeeder::~PlainTextFeeder()
{
    setFilling(false);
}

void PlainTextFeeder::setFilling(bool filling)
{
    if (filling == m_filling)
        return;
    m_filling = filling;
    s_fillsUnderWay += filling ? 1 : -1;
}

void PlainTextFeeder::schedule(void (PlainTextFeeder::*step)(), int delayMs)
{
    // A timer rather than a posted call: a timer of the window's that fell due during a slice runs
    // before the next slice, where posted calls go first and would hold it back a slice longer.
    m_step = step;
    m_stepTimer.start(delayMs);
}

void PlainTextFeeder::adaptSliceLength(const QElapsedTimer& lastSlice, qsizetype done)
{
    // At most twice or half the last length at a time, so one unusual slice does not swing it.
    const double tookMs = std::max(0.25, double(lastSlice.nsecsElapsed()) / 1e6);
    const double scale = std::clamp(turnBudgetMs / tookMs, 0.5, 2.0);
    m_sliceLength = std::clamp(qsizetype(double(done) * scale), minimumSliceLength, maximumSliceLength);
}

void PlainTextFeeder::stop()
{
    // A drain keeps no document of its own: it empties the one the editor shows.
    endRemovals(m_document ? m_document.data() : m_editor ? m_editor->document() : nullptr);
    m_stepTimer.stop();
    m_step = nullptr;
    setFilling(false);
    m_draining = false;
    m_appending = false;
    m_text.clear();
    m_end = QTextCursor();
    m_document = nullptr;
    m_done = {};
}

void PlainTextFeeder::fill(const QString& text, std::function<void()> done)
{
    if (!m_editor)
        return;
    if (!m_filling)
        m_wasReadOnly = m_editor->isReadOnly();
    // A new fill replaces whatever step was still to come.
    m_stepTimer.stop();
    m_document = m_editor->document();
    m_draining = false;
    m_appending = false;
    m_text = text;
    m_offset = 0;
    m_done = std::move(done);
    setFilling(true);
    Q_EMIT fillStarted();
    m_sliceLength = m_firstSliceLength;
    m_sizeSent.invalidate();
    m_editor->setReadOnly(true);
    m_editor->document()->setUndoRedoEnabled(false);
    clearSlice();
}

void PlainTextFeeder::clearSlice()
{
    if (!m_editor)
        return;
    QTextDocument* document = m_editor->document();
    if (document != m_document) {
        stop();
        return;
    }
    const int length = document->characterCount() - 1;
    // Letting go of a long text in one piece holds the window about as long as putting it in would (a
    // tenth of a second for a million lines): the old text goes a slice per turn from its end first,
    // unseen, as the layout is not told until the new text comes.
    if (length > m_sliceLength) {
        QElapsedTimer clock;
        clock.start();
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        const bool wasBlocked = layout->blockSignals(true);
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.setPosition(length);
        cursor.setPosition(int(length - m_sliceLength), QTextCursor::KeepAnchor);
        removeKeepingTheBuffer(cursor);
        cursor.endEditBlock();
        layout->blockSignals(wasBlocked);
        adaptSliceLength(clock, m_sliceLength);
        schedule(&PlainTextFeeder::clearSlice);
        return;
    }
    m_sliceLength = m_firstSliceLength;
    // The old text's characters go with the buffer as a whole, below.
    endRemovals(document);
    if (m_text.size() <= m_sliceLength) {
        m_editor->setPlainText(m_text);
        m_offset = m_text.size();
        feedSlice();
        return;
    }
    m_editor->clear();
    m_end = QTextCursor(document);
    feedSlice();
}

void PlainTextFeeder::append(const QString& text, std::function<void()> done)
{
    if (!m_editor || m_draining)
        return;
    if (m_filling) {
        m_text += text;
        if (done) {
            m_done = [first = std::move(m_done), then = std::move(done)] {
                if (first)
                    first();
                then();
            };
        }
        return;
    }
    m_wasReadOnly = m_editor->isReadOnly();
    m_stepTimer.stop();
    m_document = m_editor->document();
    m_appending = true;
    m_text = text;
    m_offset = 0;
    m_done = std::move(done);
    setFilling(true);
    m_sliceLength = m_firstSliceLength;
    m_sizeSent.invalidate();
    // Nobody types while the text goes in, and what goes in is the file's, not an edit to undo.
    m_editor->setReadOnly(true);
    m_editor->document()->setUndoRedoEnabled(false);
    m_end = QTextCursor();
    feedSlice();
}

void PlainTextFeeder::insert(QTextCursor& cursor, QStringView text)
{
    cursor.beginEditBlock();
    cursor.insertText(text.toString());
    cursor.endEditBlock();
}

qsizetype PlainTextFeeder::pieceEndFrom(qsizetype end) const
{
    const auto breaksLine = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
    };
    // A run of empty lines longer than this may end a piece after all.
    const qsizetype limit = std::min(m_text.size(), end + minimumSliceLength);
    while (end < limit && (m_text.at(end - 1).isHighSurrogate() || breaksLine(m_text.at(end - 1))))
        ++end;
    // Past the limit only what must never be split.
    while (end < m_text.size() &&
           (m_text.at(end - 1).isHighSurrogate() ||
            (m_text.at(end - 1) == QLatin1Char('\r') && m_text.at(end) == QLatin1Char('\n'))))
        ++end;
    return end;
}

void PlainTextFeeder::feedSlice()
{
    if (!m_editor)
        return;
    if (m_editor->document() != m_document) {
        // The text was handed to another mode (the editor shows another document now): what is left of
        // this one's fill must not go into that one.
        stop();
        return;
    }
    if (m_offset < m_text.size()) {
        const qsizetype sliceEnd = std::min(m_text.size(), m_offset + m_sliceLength);
        // The slice goes in in pieces, and ends early once its time is up: text that costs more than
        // the last slice's (long docstrings, lines of many colours) would otherwise hold the window for
        // a whole slice before the next one could be shortened.
        const qsizetype pieceLength = std::max(minimumSliceLength, m_sliceLength / piecesPerSlice);
        QElapsedTimer clock;
        clock.start();
        QTextDocument* document = m_editor->document();
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        // After every insertion of many lines the layout asks for the whole view to be repainted and
        // tells its new size, on which the view lays out the last screenful of lines to set its scroll
        // range. A slice past the bottom of the view changes nothing on screen: its repaint is left
        // out, and the size goes out a few times a second and with the last slice.
        const int lastShown =
            m_editor->cursorForPosition(QPoint(0, m_editor->viewport()->height())).blockNumber();
        const bool startsOnScreen = document->lastBlock().blockNumber() <= lastShown;
        // What is on screen above the line the slice continues stays as it is; each line drawn again is
        // drawn whole, and a screen of long lines drawn for each slice held a turn a tenth of a second
        // (a revert of a minified script of a megabyte took ten seconds). The row's top needs no glyphs.
        int changedTop = 0;
        if (startsOnScreen) {
            const CodeTextDocumentLayout::Estimating estimating(layout);
            changedTop = std::max(0, m_editor->cursorRect(QTextCursor(document->lastBlock())).top());
        }
        const bool wasBlocked = layout->blockSignals(true);
        // The cursor the last slice left at the end, which moving there would lay out the last line
        // for (see `insert`).
        if (m_end.isNull() || m_end.document() != document || !m_end.atEnd()) {
            m_end = QTextCursor(document);
            m_end.movePosition(QTextCursor::End);
        }
        QTextCursor& cursor = m_end;
        const qsizetype sliceStart = m_offset;
        qsizetype end = m_offset;
        do {
            // A remainder shorter than half a piece goes with this one: a piece within one line makes
            // the layout lay that line out again at once.
            qsizetype pieceEnd = std::min(sliceEnd, end + pieceLength);
            if (sliceEnd - pieceEnd < pieceLength / 2)
                pieceEnd = sliceEnd;
            pieceEnd = pieceEndFrom(pieceEnd);
            const QStringView piece = QStringView(m_text).sliced(end, pieceEnd - end);
            if (m_inserter)
                m_inserter(cursor, piece);
            else
                insert(cursor, piece);
            end = pieceEnd;
        } while (end < sliceEnd && double(clock.nsecsElapsed()) / 1e6 < turnBudgetMs);
        layout->blockSignals(wasBlocked);
        m_offset = end;
        if (startsOnScreen || m_offset == m_text.size() || !m_sizeSent.isValid() ||
            m_sizeSent.elapsed() >= sizeIntervalMs) {
            m_sizeSent.start();
            // The view finds its scroll range from the last screenful: in rows, without laying out
            // lines of the code editor's layout (see CodeTextDocumentLayout::Estimating).
            const CodeTextDocumentLayout::Estimating estimating(layout);
            Q_EMIT layout->documentSizeChanged(layout->documentSize());
        }
        if (startsOnScreen) {
            QWidget* viewport = m_editor->viewport();
            const QRect changed(0, changedTop, viewport->width(),
                                std::max(0, viewport->height() - changedTop));
            viewport->update(changed);
            // The plain-text edit tells of it so (a line-number gutter follows).
            Q_EMIT m_editor->updateRequest(changed, 0);
        }
        adaptSliceLength(clock, end - sliceStart);
        if (m_offset < m_text.size()) {
            schedule(&PlainTextFeeder::feedSlice);
            return;
        }
    }
    setFilling(false);
    m_text.clear();
    m_end = QTextCursor();
    QTextDocument* document = m_editor->document();
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    m_editor->setReadOnly(m_wasReadOnly);
    if (!std::exchange(m_appending, false))
        m_editor->moveCursor(QTextCursor::Start);
    if (auto done = std::exchange(m_done, {}))
        done();
}

void PlainTextFeeder::removeKeepingTheBuffer(QTextCursor& cursor)
{
    // A document without undo keeps the characters removed in its buffer and, once they are many,
    // copies every character still in it into a new buffer at the end of the edit: each slice of a
    // long text removed from its end copied what was left of it, megabytes a slice, the whole text
    // over and over (a revert of a 15 MB file held the window for tenths of a second a turn, for tens
    // of seconds). With undo on, the document keeps them for undo instead and copies nothing; the undo
    // steps of the slice are dropped at once, and the buffer goes whole when the removals end.
    QTextDocument* document = cursor.document();
    const QSignalBlocker quiet(document);
    if (!document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(true);
    m_removing = true;
    cursor.removeSelectedText();
    document->clearUndoRedoStacks();
}

void PlainTextFeeder::endRemovals(QTextDocument* document)
{
    if (!std::exchange(m_removing, false) || !document)
        return;
    document->setUndoRedoEnabled(false);
}

void PlainTextFeeder::drain(std::function<void()> done)
{
    if (!m_editor)
        return;
    m_stepTimer.stop();
    setFilling(false);
    m_text.clear();
    m_end = QTextCursor();
    m_draining = true;
    m_appending = false;
    m_done = std::move(done);
    m_sliceLength = m_firstSliceLength;
    m_editor->setReadOnly(true);
    // Removing text must not copy it into the undo history.
    m_editor->document()->setUndoRedoEnabled(false);
    // From the next turn on: the call may come from inside the editor's own handling of an event.
    schedule(&PlainTextFeeder::drainSlice);
}

void PlainTextFeeder::drainSlice()
{
    if (!m_editor)
        return;
    QTextDocument* document = m_editor->document();
    const int length = document->characterCount() - 1;
    if (length > 0 && s_fillsUnderWay > 0) {
        schedule(&PlainTextFeeder::drainSlice, drainWaitMs);
        return;
    }
    if (length > 0) {
        QElapsedTimer clock;
        clock.start();
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        // Nothing of it is on screen any more: no repaint, no new scroll range. Nor is a removal that
        // only lets the text go news to anyone: a highlighter would colour the line it ends on again,
        // which lays that line out (see `insert`), and a line-number gutter would narrow the view,
        // which lays out every line left.
        const bool wasBlocked = layout->blockSignals(true);
        const QSignalBlocker quiet(document);
        // In an edit block, in which a cursor lays out no line as it moves or removes.
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.setPosition(length);
        cursor.setPosition(int(std::max<qsizetype>(0, length - m_sliceLength)), QTextCursor::KeepAnchor);
        removeKeepingTheBuffer(cursor);
        cursor.endEditBlock();
        layout->blockSignals(wasBlocked);
        adaptSliceLength(clock, m_sliceLength);
        if (document->characterCount() > 1) {
            schedule(&PlainTextFeeder::drainSlice);
            return;
        }
    }
    if (m_editor)
        endRemovals(m_editor->document());
    m_draining = false;
    if (auto done = std::exchange(m_done, {}))
        done();
}
