#include "preview/editor/MarkdownView.h"

#include "components/ViewFlag.h"
#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownPieceColumn.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/PreparedMarkdown.h"
#include "platform/BackgroundTask.h"
#include "preview/editor/SlicedTextCopy.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MarkdownView::MarkdownView(const QUrl& url, const ViewFlag* isPaneResizing, QWidget* parent)
    : QWidget(parent), m_url(url), m_path(url.isLocalFile() ? url.toLocalFile() : url.path()),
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
    m_document = new MarkdownPieceColumn(MarkdownTheme::fileView(), m_page);
    connect(m_document, &MarkdownPieceColumn::extentChanged, this, &MarkdownView::applyExtent);
    connect(m_document, &MarkdownPieceColumn::linkActivated, this, &MarkdownLinks::open);
    m_page->installEventFilter(this);
    m_scroll->setDocument(m_page, [this](int width) { return measure(width); });
    m_scroll->setLayoutHandler([this] { placeColumn(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        pushBand();
        applyExtent();
    });

    if (m_isPaneResizing)
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &MarkdownView::paneResizingChanged);
    pushInputs();
}

MarkdownView::~MarkdownView()
{
    // The pieces go on a later turn, not inside whatever closes the view; focus in them is dropped
    // rather than handed on.
    if (QWidget* focus = QApplication::focusWidget(); focus && m_document->isAncestorOf(focus))
        focus->clearFocus();
    m_document->hide();
    m_document->setParent(nullptr);
    m_document->deleteLater();
}

int MarkdownView::widthBucket(double width)
{
    return int(std::round(width * 0.0625)); // std::round takes halves away from zero
}

QString MarkdownView::renderKey(const QString& path, int textVersion, double viewportWidth)
{
    return path + QLatin1Char('_') + QString::number(textVersion) + QStringLiteral("_w") +
           QString::number(widthBucket(viewportWidth));
}

QString MarkdownView::renderKey() const
{
    return renderKey(m_url.path(), m_contentVersion, viewportWidth());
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
    if (isResizing())
        return m_stableViewportWidth.value_or(measuredWidth());
    return measuredWidth();
}

int MarkdownView::columnWidth(int viewportWidth)
{
    return std::clamp(viewportWidth - leadingPadding - trailingPadding, 1, maxColumnWidth);
}

// The three hooks that keep the stable width: on show, on a width change outside a drag, and when a
// drag ends. While a drag runs the width is left where it was.

void MarkdownView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_stableViewportWidth = measuredWidth();
    pushInputs();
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
    // The container has laid the page out for these inputs; what the document moved while it did
    // (a new width laid out near the view) is applied now, after the container chose its offset.
    pushBand();
    applyExtent();
}

bool MarkdownView::isBuilding() const
{
    return m_document->isBuilding();
}

void MarkdownView::pushBand()
{
    m_document->setVisibleBand(m_scroll->offset() - m_document->y(), m_scroll->viewport()->height());
}

void MarkdownView::applyExtent()
{
    if (m_applyingExtent)
        return;
    m_applyingExtent = true;
    QWidget* page = m_scroll->document();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Moving the offset shows other pieces, which may be built and move things again: a few rounds.
    for (int round = 0; round < 8; ++round) {
        const int shift = m_document->takeShift();
        const int viewportHeight = m_scroll->viewport()->height();
        const int wanted =
            std::max(viewportHeight,
                     topPadding + m_document->heightForWidth(columnWidth(page->width())) + bottomPadding);
        if (shift == 0 && page->height() == wanted)
            break;
        const bool atEnd = bar->value() > 0 && bar->value() >= bar->maximum();
        const int target = bar->value() + shift;
        if (page->height() != wanted) {
            page->resize(page->width(), wanted);
            bar->setRange(0, std::max(0, wanted - viewportHeight));
            placeColumn();
        }
        const int final = atEnd ? bar->maximum() : std::clamp(target, 0, bar->maximum());
        if (final != bar->value())
            m_scroll->moveOffsetBy(final - bar->value());
        pushBand();
    }
    m_applyingExtent = false;
}

// The text

void MarkdownView::setText(const QString& text)
{
    dropCopy();
    m_given = text;
    m_tails.clear();
    render();
}

void MarkdownView::appendText(const QString& tail)
{
    // A copy under way reads the document as it is when it gets to its end, what was added with it.
    if (m_copy || tail.isEmpty())
        return;
    m_tails.append(tail);
    render();
}

void MarkdownView::setTextOf(QTextDocument* document)
{
    dropCopy();
    // Whatever is being parsed now is older than this text.
    ++m_generation;
    supersedeRender();
    m_pending = true;
    m_copy = new SlicedTextCopy(
        document,
        [this](QString text) {
            std::exchange(m_copy, nullptr)->deleteLater();
            m_given = std::move(text);
            m_tails.clear();
            render();
        },
        this);
}

void MarkdownView::dropCopy()
{
    if (m_copy)
        delete m_copy.data();
}

void MarkdownView::stop()
{
    dropCopy();
    ++m_generation;
    supersedeRender();
    m_pending = false;
}

bool MarkdownView::isRendering() const
{
    return m_pending;
}

void MarkdownView::render()
{
    const int generation = ++m_generation;
    m_pending = true;
    // Joined, compared and parsed on the worker: only building what is in view is left to this thread.
    // On the pool of the shown file's reads, as the text's read: the shared pool may be busy letting go
    // of a closed view's documents, and the user waits for this.
    // A parse superseded before it ends is let go where it was made: freeing a long one is no work for
    // the window's thread.
    supersedeRender();
    m_renderStop = std::make_shared<BackgroundTask::StopFlag>(false);
    BackgroundTask::Options options = BackgroundTask::onDisk();
    options.stop = m_renderStop;
    BackgroundTask::run(
        this,
        [base = m_given, tails = m_tails, shown = m_document->prepared()](
            const BackgroundTask::StopFlag& stopped) -> std::shared_ptr<const PreparedMarkdown> {
            if (stopped)
                return nullptr;
            QString text = base;
            for (const QString& tail : tails)
                text += tail;
            if (shown && shown->text == text)
                return shown;
            auto prepared = PreparedMarkdown::prepare(text, shown);
            return stopped ? nullptr : prepared;
        },
        [this, generation](const std::shared_ptr<const PreparedMarkdown>& prepared) {
            // A newer text came in meanwhile: this one is never shown.
            if (generation != m_generation || !prepared)
                return;
            m_given = prepared->text;
            m_tails.clear();
            m_pending = false;
            setSource(prepared);
            Q_EMIT rendered();
        },
        options);
}

void MarkdownView::supersedeRender()
{
    if (m_renderStop)
        m_renderStop->store(true);
}

void MarkdownView::setSource(std::shared_ptr<const PreparedMarkdown> prepared)
{
    if (prepared == m_document->prepared()) {
        pushInputs();
        return;
    }
    m_source = prepared->text;
    m_document->setPrepared(std::move(prepared));
    ++m_contentVersion;
    pushInputs();
}

// Layout

int MarkdownView::measure(int width)
{
    const int column = columnWidth(width);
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
    if (m_document->geometry() != geometry)
        m_document->setGeometry(geometry);
}

bool MarkdownView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Resize)
        placeColumn();
    return QWidget::eventFilter(watched, event);
}
