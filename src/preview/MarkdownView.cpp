/*
 * Shows a Markdown file rendered in a scroll area, reading it from disk in two background steps:
 * first its metadata, then its text only when the metadata fingerprint differs from the held
 * snapshot. A generation counter, bumped on each refresh and on hide, makes results that arrive
 * late do nothing. The rendered column is placed by hand inside the page at fixed paddings and a
 * capped width. pushInputs tells the scroll area the content identity, a render key built from the
 * fingerprint and a 16-pixel width bucket. While a pane drag runs, the last stable viewport width
 * is kept, so the key holds still.
 */
#include "preview/MarkdownView.h"

#include "components/ViewFlag.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownTheme.h"
#include "platform/BackgroundTask.h"
#include "preview/TextFileIO.h"
#include "stores/WorkspaceStore.h"
#include "transcript/TranscriptScrollArea.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MarkdownView::MarkdownView(const QUrl& url, WorkspaceStore& store, const ViewFlag* isPaneResizing,
                           QWidget* parent)
    : QWidget(parent), m_url(url), m_path(url.isLocalFile() ? url.toLocalFile() : url.path()), m_store(store),
      m_isPaneResizing(isPaneResizing)
{
    setObjectName(QStringLiteral("MarkdownView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new TranscriptScrollArea({}, this);
    layout->addWidget(m_scroll);

    // The page has no layout of its own: the column is placed by hand, so that it is exactly as wide as
    // the viewport allows and never wider than 780 px, whatever its content would like.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("MarkdownPage"));
    m_document = new MarkdownDocumentView(MarkdownTheme::fileView(), m_page);
    m_page->installEventFilter(this);
    // The scroll area asks measure for the page height at a given width, and calls placeColumn
    // when it lays out.
    m_scroll->setDocument(m_page, [this](int width) { return measure(width); });
    m_scroll->setLayoutHandler([this] { placeColumn(); });

    // Without a flag, isResizing is always false and every width change counts as stable.
    if (m_isPaneResizing)
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &MarkdownView::paneResizingChanged);
    // Refreshes only while shown; a hidden view catches up in showEvent.
    connect(&m_store, &WorkspaceStore::refreshVersionChanged, this, [this] {
        if (isVisible())
            refreshFromDisk();
    });
    pushInputs();
}

MarkdownView::~MarkdownView() = default;

int MarkdownView::widthBucket(double width)
{
    // Width divided by 16 and rounded: 760 px gives 47.5, rounded to 48, and 775 px gives 48.4,
    // rounded to 48, so small width changes keep the same key.
    return int(std::round(width * 0.0625)); // std::round takes halves away from zero
}

QString MarkdownView::renderKey(const std::optional<MarkdownFileSnapshot>& snapshot, const QString& path,
                                double viewportWidth)
{
    // Before any snapshot, the path is used in place of the fingerprint. For example, fingerprint
    // F at width 800 gives "F_w50".
    const QString base = snapshot ? snapshot->metadata.fingerprint() : path;
    return base + QStringLiteral("_w") + QString::number(widthBucket(viewportWidth));
}

QString MarkdownView::renderKey() const
{
    return renderKey(m_snapshot, m_url.path(), viewportWidth());
}

bool MarkdownView::isResizing() const
{
    return m_isPaneResizing && m_isPaneResizing->value();
}

double MarkdownView::measuredWidth() const
{
    return std::max(1, width());
}

double MarkdownView::viewportWidth() const
{
    // During a drag, the width recorded before it is used, or the current width if none was
    // recorded.
    if (isResizing())
        return m_stableViewportWidth.value_or(measuredWidth());
    return measuredWidth();
}

int MarkdownView::columnWidth(int viewportWidth)
{
    // A viewport narrower than both paddings together still gets a 1 px column.
    return std::clamp(viewportWidth - leadingPadding - trailingPadding, 1, maxColumnWidth);
}

// The three hooks that keep the stable width: on show, on a width change outside a drag, and when a
// drag ends. While a drag runs the width is left where it was.

void MarkdownView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_stableViewportWidth = measuredWidth();
    pushInputs();
    refreshFromDisk();
}

void MarkdownView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ++m_generation; // what is in flight is not applied
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!isResizing())
        m_stableViewportWidth = measuredWidth();
    pushInputs();
}

void MarkdownView::paneResizingChanged(bool resizing)
{
    if (!resizing)
        m_stableViewportWidth = measuredWidth();
    pushInputs();
}

void MarkdownView::pushInputs()
{
    TranscriptScrollInputs inputs;
    inputs.isResizeActive = isResizing();
    inputs.contentIdentity = renderKey();
    inputs.showsVerticalScroller = true;
    inputs.maintainsPinnedScroll = true;
    m_scroll->update(inputs);
}

// Reading

void MarkdownView::refreshFromDisk()
{
    const int generation = ++m_generation;
    // With no snapshot, or one whose metadata names another path, the page is cleared before
    // reading.
    if (!m_snapshot || m_snapshot->metadata.path != m_path) {
        m_snapshot.reset();
        setSource(QString());
    }
    const QString path = m_path;
    BackgroundTask::run(
        this, [path] { return MarkdownFileMetadata::read(path); },
        [this, generation, path](const MarkdownFileMetadata& fresh) {
            // Stale when another refresh or a hide has happened since this read began.
            if (generation != m_generation)
                return;
            // With an unchanged fingerprint the text is not read again, yet refreshed is still
            // emitted.
            if (m_snapshot && m_snapshot->metadata.fingerprint() == fresh.fingerprint()) {
                Q_EMIT refreshed();
                return;
            }
            ++m_textReads;
            BackgroundTask::run(
                this,
                [path] {
                    TextFileIO::EditableLoad load = TextFileIO::readEditable(path);
                    // A file that does not load as editable text renders as empty.
                    return load.status == TextFileIO::EditableLoad::Status::loaded ? load.text : QString();
                },
                [this, generation, fresh](const QString& text) {
                    // Checked again, because a refresh or hide may have come between the two
                    // reads.
                    if (generation != m_generation)
                        return;
                    m_snapshot = MarkdownFileSnapshot{fresh, text};
                    setSource(text);
                    Q_EMIT refreshed();
                });
        });
}

void MarkdownView::setSource(const QString& text)
{
    // The same text renders nothing new, except the very first time (m_contentVersion 0), so an
    // empty first source still reaches the document.
    if (text == m_source && m_contentVersion > 0) {
        pushInputs();
        return;
    }
    m_source = text;
    m_document->setMarkdown(text);
    // The new version makes the next measure count a layout pass even at an unchanged width.
    ++m_contentVersion;
    pushInputs();
}

// Layout

int MarkdownView::measure(int width)
{
    const int column = columnWidth(width);
    // A pass is counted only when the column width or the content changed since the last measure;
    // repeated calls with both unchanged are not counted.
    if (column != m_measuredColumn || m_contentVersion != m_measuredVersion) {
        m_measuredColumn = column;
        m_measuredVersion = m_contentVersion;
        ++m_layoutPasses;
    }
    return topPadding + m_document->heightForWidth(column) + bottomPadding;
}

void MarkdownView::placeColumn()
{
    const int column = columnWidth(m_page->width());
    const QRect geometry(leadingPadding, topPadding, column, m_document->heightForWidth(column));
    // Skips setGeometry when nothing changed, so no needless resize reaches the document.
    if (m_document->geometry() != geometry)
        m_document->setGeometry(geometry);
}

bool MarkdownView::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the page re-places the column, since no layout does it.
    if (watched == m_page && event->type() == QEvent::Resize)
        placeColumn();
    return QWidget::eventFilter(watched, event);
}
