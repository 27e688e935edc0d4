#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class MarkdownPieceColumn;
struct PreparedMarkdown;
class QTextDocument;
class SlicedTextCopy;
class TranscriptScrollArea;
class ViewFlag;

// A Markdown file rendered read-only and selectable: one left-aligned column of at most 780 px inside
// the transcript's scroll container, which opens it at the top. It reads nothing itself: its owner
// hands it the file's text whenever that changes (the file's document holds the one text of the file),
// and a text equal to the one shown changes nothing. The document is laid out again only when the
// render key changes (another text, or the width moving into another 16-px bucket); while a pane divider
// is dragged the width stays where the drag began and the layout waits for the release.
//
// A long file costs what is on screen: the text is parsed off the UI thread, and only the pieces in and
// near the view are built (MarkdownPieceColumn), those far behind released again, with measured or
// estimated heights standing in so the scroll range covers the whole file from the start. A jump (End,
// a drag of the scroller) builds what lands in view at once. While heights above the view change (a
// piece turning out taller than its estimate, a new width) the first piece in view stays where it is; a
// view at the end stays at the end.
//
// What is shown is always the text last handed over, or the one before it until that is ready: a text
// superseded while it is being parsed is never applied.
//
// It never shows an error (an unreadable file is an empty page), never loads an image and never runs
// what the file holds: raw HTML is left out and only http, https and mailto links open.
class MarkdownView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)

public:
    static constexpr int maxColumnWidth = 780;
    static constexpr int leadingPadding = 32;
    static constexpr int trailingPadding = 28;
    static constexpr int topPadding = 30;
    static constexpr int bottomPadding = 48;

    // `isPaneResizing` may be null (no divider, as in tests that do not drag).
    MarkdownView(const QUrl& url, const ViewFlag* isPaneResizing, QWidget* parent = nullptr);
    ~MarkdownView() override;

    // The 16-px bucket of a viewport width, rounded half away from zero (500 -> 31, 504 -> 32).
    static int widthBucket(double width);
    // The path + "_" + the number of the text shown (0 before any) + "_w" + the width bucket.
    static QString renderKey(const QString& path, int textVersion, double viewportWidth);
    QString renderKey() const;
    // The width the document is laid out for: the measured width, or the stable one while resizing.
    double viewportWidth() const;
    // The text column's width for a viewport width.
    static int columnWidth(int viewportWidth);

    const QUrl& url() const { return m_url; }
    const QString& source() const { return m_source; }
    std::optional<double> stableViewportWidth() const { return m_stableViewportWidth; }

    MarkdownPieceColumn* document() const { return m_document; }
    TranscriptScrollArea* scrollArea() const { return m_scroll; }
    // How often the document was laid out afresh (new content or another width). For tests and the
    // bench.
    int layoutPasses() const { return m_layoutPasses; }
    // Some of what is in view is not built yet, or not laid out at the present width.
    bool isBuilding() const;

    // The text to show from now on, in place of any given before. Parsed and cut off the UI thread;
    // what is shown meanwhile stays until it is ready.
    void setText(const QString& text);
    // `tail` was added at the end of the text last given.
    void appendText(const QString& tail);
    // The text `document` holds, taken a slice per turn (a long one took the best part of a second
    // in one), then shown as setText shows it.
    void setTextOf(QTextDocument* document);
    // A text was given that is not shown yet.
    bool isRendering() const;
    // The text of a document is being taken (setTextOf).
    bool isCopying() const { return !m_copy.isNull(); }
    // What was given and is not shown yet is dropped, a copy under way ends: the text is being let go
    // of. What is shown stays.
    void stop();

Q_SIGNALS:
    // The text last given is the one shown (or was found equal to it).
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isResizing() const;
    double measuredWidth() const;
    void render();
    void dropCopy();
    void supersedeRender();
    void setSource(std::shared_ptr<const PreparedMarkdown> prepared);
    void pushBand();
    void applyExtent();
    void pushInputs();
    void placeColumn();
    int measure(int width);
    void paneResizingChanged(bool resizing);

    QUrl m_url;
    QString m_path;
    QPointer<const ViewFlag> m_isPaneResizing;
    QString m_source;
    // The text last given, as a text and what was added to it since: joined on the worker, so a long
    // text is never copied on this thread.
    QString m_given;
    QStringList m_tails;
    bool m_pending = false;
    QPointer<SlicedTextCopy> m_copy;
    std::optional<double> m_stableViewportWidth;

    TranscriptScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    MarkdownPieceColumn* m_document = nullptr;

    int m_generation = 0;
    // Set when the parse under way will never be shown.
    std::shared_ptr<std::atomic_bool> m_renderStop;
    int m_contentVersion = 0;
    int m_measuredVersion = -1;
    int m_measuredColumn = -1;
    int m_layoutPasses = 0;
    bool m_applyingExtent = false;
};
