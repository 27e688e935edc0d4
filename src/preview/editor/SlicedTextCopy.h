#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QTextDocument;

// Copies the text of a document, lines joined by "\n", a slice per turn: reading the lines of tens of
// megabytes back took the best part of a second in one turn. The text may change meanwhile (a key typed
// while a save takes it): what was copied before the change stays, the rest is read as it is now, so
// the copy is the text as it is when the last slice is read.
//
// What it must never do: keep a block or a cursor across a turn (it keeps a position), or give a text
// the document never held.
class SlicedTextCopy final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlicedTextCopy)

public:
    // Lines read between looks at the time, and the time after which a slice ends.
    static constexpr int checkEveryLines = 256;
    static constexpr double sliceBudgetMs = 6;
    // Characters a slice reads at most once it has read a line: a line of many megabytes (a minified
    // or one-line file) is read over many turns, never whole in one.
    static constexpr int sliceCharacters = 128 * 1024;

    // Starts copying `document` from the next turn on; `done` gets the whole text once it is read. A
    // document that goes first ends the copy without `done`.
    SlicedTextCopy(QTextDocument* document, std::function<void(QString)> done, QObject* parent = nullptr);

    // Reads the rest at once and runs `done` (the window is about to go, or a copy cannot wait).
    void complete();
    bool isCopying() const { return m_copying; }
    // Slices read so far (for tests).
    int sliceCount() const { return m_slices; }

private:
    void copySlice(bool whole);

    QPointer<QTextDocument> m_document;
    std::function<void(QString)> m_done;
    QString m_text;
    // The position in the document up to which m_text holds its text.
    int m_position = 0;
    bool m_copying = true;
    int m_slices = 0;
    QTimer m_timer;
};
