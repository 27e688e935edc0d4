#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QTextDocument;

// Any file of no recognised kind, shown as read-only UTF-8 text, verbatim, in a monospaced font. The
// read runs off the UI thread and takes at most `readCap` bytes (cut on a character boundary), with a
// one-line notice that the rest is not shown; a file that is not UTF-8, unreadable or missing shows an
// empty text and no message.
//
// The whole text document is built off the UI thread too and handed to the view in one piece: growing a
// document of megabytes slice by slice on the UI thread reallocates its buffers there time and again,
// and each slice lays out the lines at the new end. Lines longer than `longestShownLine` are shown as
// several, so that painting a screenful stays cheap however long the file's lines are.
class TextPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPreview)

public:
    static constexpr qint64 readCap = 8 * 1024 * 1024;
    static constexpr qsizetype longestShownLine = 512;

    explicit TextPreview(const QUrl& url, QWidget* parent = nullptr);

    // Reads the file again (the pane calls it when the workspace trees were reloaded).
    void reload();

    QString source() const;
    bool isLoaded() const { return m_loaded; }
    QPlainTextEdit* textView() const { return m_text; }
    QLabel* truncationNotice() const { return m_notice; }
    static QString truncationText(qint64 shownBytes, qint64 fileSize);
    // `text` with every line longer than `longestShownLine` broken into several at grapheme boundaries;
    // the characters are kept.
    static QString withLongLinesBroken(QString text);

Q_SIGNALS:
    void loaded();

private:
    QUrl m_url;
    QPlainTextEdit* m_text;
    QLabel* m_notice;
    // Built on a worker; released through deleteLater() once neither the view nor a result holds it.
    std::shared_ptr<QTextDocument> m_document;
    int m_generation = 0;
    bool m_loaded = false;
};
