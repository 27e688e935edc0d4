#pragma once

#include <QClipboard>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/X11Clipboard.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QPlainTextEdit;
class QTextDocument;

// Pastes a long text into a plain-text edit a slice per event-loop turn, at the cursor and in place of
// the selection, so that tens of megabytes never hold the window: Qt's own paste builds a second
// document of the whole text and inserts it in one piece. Each slice is sized from how long the last
// one took, as the preview's filler sizes its slices; a long selection it replaces is taken out the same
// way first (removing tens of megabytes in one piece held the window for a second). The edit is
// read-only while the text goes in, the
// whole paste is one step of undo, and the cursor ends after the pasted text. A change of the text from
// elsewhere meanwhile (the draft sent, a file reloaded) ends the paste where it got to.
class SlicedPaste final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlicedPaste)

public:
    // A text up to this long goes in at once, as Qt would put it in.
    static constexpr qsizetype atOnceLength = 64 * 1024;
    static constexpr qsizetype minimumSliceLength = 4 * 1024;
    static constexpr qsizetype maximumSliceLength = 1024 * 1024;
    static constexpr double turnBudgetMs = 4;

    explicit SlicedPaste(QPlainTextEdit* edit);

    // Replaces the selection with `text`; a long text from the next turn on. A paste still under way
    // is finished at once first.
    void paste(const QString& text);
    bool isPasting() const { return m_pasting; }
    // Puts the rest of a paste under way in at once (a save or the application's end needs the whole
    // text now). A clipboard text still being fetched is given up.
    void complete();

    // Which of the clipboards `source` is when another program offers it over the X connection (the
    // clipboard proper, or the selection a middle click pastes). Qt reads such a text on the window's
    // thread, in one piece: a second and more for 50 MB.
    static std::optional<QClipboard::Mode> otherProgramsClipboard(const QMimeData* source);
    // Fetches that clipboard's text off the window's thread, then hands it to `paste`, which pastes it
    // as it pastes any text (through paste(), or at once). Until then the paste counts as under way:
    // the edit takes no key, and a change of the text meanwhile, complete() or another paste give the
    // fetch up. `finished` follows the fetch when the text went in at once, or none came.
    void fetchClipboard(QClipboard::Mode mode, std::function<void(const QString&)> paste);
    bool isFetching() const { return m_fetching; }
    // What fetches the text, on a worker (for tests): the X clipboard's text. An owner that offers no
    // form of text read there is read by Qt after all, which knows more forms.
    using Fetch = std::function<X11Clipboard::Read(const std::atomic_bool& stop)>;
    void setFetch(Fetch fetch) { m_testFetch = std::move(fetch); }
    // What the edit will hold once the paste under way is all in (what it holds now without one), lines
    // joined by "\n" (the line breaks of the pasted text become "\n", as the edit makes them): the
    // text around the paste, read from the edit, and the pasted text, held whole. text() joins them and
    // may run on any thread: joining tens of megabytes held the window for a third of a second.
    struct TextOnceDone
    {
        QString before;
        QString pasted;
        QString after;
        QString text() const;
    };
    // Nothing goes in meanwhile: for a copy of the text that cannot wait for the last slice.
    TextOnceDone textOnceDone() const;
    // How many line breaks the edit makes of `text`: "\r\n" is one, and so is each other "\n", "\r",
    // paragraph separator and frame mark.
    static qsizetype lineBreakCount(QStringView text);
    // The length of the next slice (for tests).
    void setSliceLength(qsizetype length) { m_sliceLength = length; }

Q_SIGNALS:
    // The last slice is in (`whole`), or the paste ended early; the edit takes input again.
    void finished(bool whole);

private:
    void pasteSlice();
    void finish(bool whole);
    void followDocument();

    QPointer<QPlainTextEdit> m_edit;
    QPointer<QTextDocument> m_document;
    QString m_text;
    qsizetype m_offset = 0;
    // Where the paste began (the start of the selection it replaces) and where its next slice goes.
    int m_start = 0;
    int m_position = 0;
    // Where the selection being replaced ends while it is still being taken out, a slice at a time
    // from its end; the text goes in at m_position once it is gone.
    int m_removeTo = 0;
    qsizetype m_sliceLength = minimumSliceLength;
    bool m_pasting = false;
    bool m_fetching = false;
    int m_fetchGeneration = 0;
    std::shared_ptr<std::atomic_bool> m_fetchStop;
    Fetch m_testFetch;
    bool m_inserting = false;
    bool m_joinPrevious = false;
    bool m_wasReadOnly = false;
    QTimer m_timer;
};
