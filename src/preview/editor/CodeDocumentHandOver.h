#pragma once

#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QTimer>

#include <functional>

class QTextDocument;

// Gets a long document that no view has shown ready for the code editor's text view, a slice per turn,
// so that showing it costs one short turn. A text view that takes a document gives every line a
// layout object and the editor measures every line for its width estimate: for a text of hundreds of
// thousands of lines kept off screen (a JSON file shown laid out, then edited) that was a second and
// more in one turn. Here each line gets its layout object and is measured a slice at a time; the
// editor then shows the document with the widest line known.
//
// What it must never do: keep a block or a cursor across a turn (a change of the text would leave it
// dangling; it keeps a block number, and any change starts it over), or run past a document that is
// gone.
class CodeDocumentHandOver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeDocumentHandOver)

public:
    // The width of a line of text as the editor's estimate counts it.
    using Measure = std::function<qreal(QStringView)>;
    // Time after which a slice ends.
    static constexpr double sliceBudgetMs = 6;

    CodeDocumentHandOver(Measure measure, QObject* parent = nullptr);

    // Starts getting `document` ready from its first line (again, if it was under way); `ready` follows
    // on a later turn.
    void start(QTextDocument* document);
    // Stops; `ready` does not follow.
    void cancel();
    bool isPending() const { return !m_document.isNull(); }
    QTextDocument* document() const { return m_document; }
    // Lines made ready so far (for tests).
    int preparedBlocks() const { return m_nextBlock; }

Q_SIGNALS:
    // Every line of `document` has its layout object and was measured; `widestLine` is the widest.
    void ready(QTextDocument* document, qreal widestLine);

private:
    void prepareSlice();

    Measure m_measure;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_changed;
    int m_nextBlock = 0;
    qreal m_widestLine = 0;
    QTimer m_timer;
};
