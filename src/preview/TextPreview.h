#pragma once

#include <QUrl>
#include <QWidget>

class PlainTextFeeder;
class QLabel;
class QPlainTextEdit;

// Any file of no recognised kind, shown as read-only UTF-8 text, verbatim, in a monospaced font. The
// read runs off the UI thread and takes at most `readCap` bytes (cut on a character boundary), with a
// one-line notice that the rest is not shown; a file that is not UTF-8, unreadable or missing shows an
// empty text and no message.
class TextPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPreview)

public:
    static constexpr qint64 readCap = 8 * 1024 * 1024;

    explicit TextPreview(const QUrl& url, QWidget* parent = nullptr);

    // Reads the file again (the pane calls it when the workspace trees were reloaded).
    void reload();

    QString source() const;
    bool isLoaded() const { return m_loaded; }
    QPlainTextEdit* textView() const { return m_text; }
    QLabel* truncationNotice() const { return m_notice; }
    static QString truncationText(qint64 shownBytes, qint64 fileSize);

Q_SIGNALS:
    void loaded();

private:
    QUrl m_url;
    QPlainTextEdit* m_text;
    QLabel* m_notice;
    PlainTextFeeder* m_feeder;
    int m_generation = 0;
    bool m_loaded = false;
};
