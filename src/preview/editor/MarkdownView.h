#pragma once

#include "files/MarkdownFileSnapshot.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class MarkdownPieceColumn;
struct PreparedMarkdown;
class TranscriptScrollArea;
class ViewFlag;
class WorkspaceStore;

// A Markdown file rendered read-only and selectable: one left-aligned column of at most 780 px inside
// the transcript's scroll container, which opens it at the top. The view reads the file itself, off
// the UI thread, when it comes on screen and after every tree load, and reads the text again only
// when the file's fingerprint changed. The document is laid out again only when the render key
// changes (another file state, or the width moving into another 16-px bucket); while a pane divider
// is dragged the width stays where the drag began and the layout waits for the release.
//
// A long file costs what is on screen: the text is parsed off the UI thread, and only the pieces in and
// near the view are built (MarkdownPieceColumn), those far behind released again, with measured or
// estimated heights standing in so the scroll range covers the whole file from the start. A jump (End,
// a drag of the scroller) builds what lands in view at once. While heights above the view change (a
// piece turning out taller than its estimate, a new width) the first piece in view stays where it is; a
// view at the end stays at the end.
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
    MarkdownView(const QUrl& url, WorkspaceStore& store, const ViewFlag* isPaneResizing,
                 QWidget* parent = nullptr);
    ~MarkdownView() override;

    // The 16-px bucket of a viewport width, rounded half away from zero (500 -> 31, 504 -> 32).
    static int widthBucket(double width);
    // The fingerprint of the snapshot (the path when there is none) + "_w" + the width bucket.
    static QString renderKey(const std::optional<MarkdownFileSnapshot>& snapshot, const QString& path,
                             double viewportWidth);
    QString renderKey() const;
    // The width the document is laid out for: the measured width, or the stable one while resizing.
    double viewportWidth() const;
    // The text column's width for a viewport width.
    static int columnWidth(int viewportWidth);

    const QUrl& url() const { return m_url; }
    const QString& source() const { return m_source; }
    const std::optional<MarkdownFileSnapshot>& fileSnapshot() const { return m_snapshot; }
    std::optional<double> stableViewportWidth() const { return m_stableViewportWidth; }

    MarkdownPieceColumn* document() const { return m_document; }
    TranscriptScrollArea* scrollArea() const { return m_scroll; }
    // How often the document was laid out afresh (new content or another width), and how often the
    // file's text was read. For tests and the bench.
    int layoutPasses() const { return m_layoutPasses; }
    int textReads() const { return m_textReads; }
    // Some of what is in view is not built yet, or not laid out at the present width.
    bool isBuilding() const;

    // Reads the file's metadata, and its text when the fingerprint changed; supersedes a running read.
    void refreshFromDisk();

Q_SIGNALS:
    // A refresh ran to its end (whether it read the text or found the file unchanged).
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isResizing() const;
    double measuredWidth() const;
    void setSource(const QString& text, std::shared_ptr<const PreparedMarkdown> prepared);
    void pushBand();
    void applyExtent();
    void pushInputs();
    void placeColumn();
    int measure(int width);
    void paneResizingChanged(bool resizing);

    QUrl m_url;
    QString m_path;
    WorkspaceStore& m_store;
    QPointer<const ViewFlag> m_isPaneResizing;
    QString m_source;
    std::optional<MarkdownFileSnapshot> m_snapshot;
    std::optional<double> m_stableViewportWidth;

    TranscriptScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    MarkdownPieceColumn* m_document = nullptr;

    int m_generation = 0;
    int m_contentVersion = 0;
    int m_measuredVersion = -1;
    int m_measuredColumn = -1;
    int m_layoutPasses = 0;
    int m_textReads = 0;
    bool m_applyingExtent = false;
};
