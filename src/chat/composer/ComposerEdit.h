#pragma once

#include "engine/SidecarSocket.h"

#include <QPlainTextEdit>

#include <functional>

class SlicedPaste;
class ThinScroller;

// The composer's text field: plain text, no frame or fill of its own, two to eight lines high (at least
// 64 points), scrolling beyond eight. It decides nothing itself: Return (keypad Enter too) and a click
// are told through signals; the arrows, Tab and Escape take their ordinary way (arrows move the
// cursor, Tab moves the focus, Escape goes to the parent) unless whoever shows the field takes them
// first through an event filter, as the chat does for its palette. Return never reaches the text:
// Shift+Return inserts a line break only when the chat asks for one (insertNewline). A long
// paste goes in a slice per turn; one larger than a message may carry is refused, which it tells.
// A text with a line too long to lay out in a frame (a pasted blob with no line breaks) is held whole
// beside the field, which shows only its head and a line saying so, read-only: the draft, sending and
// copying take the whole text, and Backspace or Delete removes it whole.
class ComposerEdit final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerEdit)

public:
    static constexpr int minLines = 2;
    static constexpr int maxLines = 8;
    static constexpr int minHeight = 64;
    static inline const QString placeholder = QStringLiteral("Ask to make changes, use / for skills");
    // The most text, in UTF-8 bytes, a paste may bring: what one message to the engine may carry.
    static constexpr qint64 maxPasteBytes = SidecarSocket::defaultMaxIncomingMessageBytes;
    // What the composer's notice says when a paste is refused.
    static QString pasteRefusedMessage();
    // UTF-8 bytes of `text`, counted without encoding it.
    static qint64 utf8Length(QStringView text);
    // The longest line the field lays out; a text with a longer one is held and only its head shown.
    // Laying out a line with no break in it costs the square of its length: 8 K characters take about
    // one 60 Hz frame, 64 K a good part of a second.
    static constexpr qsizetype longestShownLine = 8 * 1024;
    // The line under a held text's head.
    static QString heldNotice(qsizetype shown, qsizetype total);

    explicit ComposerEdit(QWidget* parent = nullptr);

    // The whole text, also while only its head is shown.
    QString text() const;
    // Whether a text with a line too long to lay out is held, its head shown.
    bool holdsLongText() const { return m_holding; }
    // Replaces the whole text and puts the cursor at its end, as one undoable edit (a held text is no
    // step of undo: its shown head is not the text).
    void replaceText(const QString& text);
    // Replaces the selection (or inserts at the cursor) with a line break.
    void insertNewline();

    // The height for `lines` lines of text in this field's font, never below minHeight.
    int heightForLines(int lines) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    ThinScroller* scroller() const { return m_scroller; }
    // A long paste is going in; the text is read-only meanwhile.
    bool isPasting() const;
    SlicedPaste* slicedPaste() const { return m_paste; }

Q_SIGNALS:
    // Return or keypad Enter, with the modifiers held; the key never reaches the text.
    void returnPressed(Qt::KeyboardModifiers modifiers);
    // A click in the field.
    void tapped();
    // A paste larger than `maxPasteBytes` was refused; nothing was inserted.
    void pasteRefused();
    // A paste that went in slice by slice is complete.
    void pasteFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void changeEvent(QEvent* event) override;

private:
    // A text pasted, from the clipboard or fetched from its owner.
    void pasteText(const QString& text);
    void updateHeight();
    void hold(QString text);
    void showHeld();
    void release();
    void keepCaretOffNotice();

    ThinScroller* m_scroller = nullptr;
    SlicedPaste* m_paste = nullptr;
    int m_lines = minLines;
    QString m_held;
    // Where the shown head of a held text ends in the document, and its notice begins.
    int m_heldHeadEnd = 0;
    bool m_holding = false;
};
