/*
 * Shows a PDF file in the preview pane. The constructor puts up a spinner and queues load for the
 * next event-loop turn. load opens the document and replaces the spinner with either a page view
 * or an unavailable view naming the file, then emits loadStateChanged. applyBackground paints the
 * widget's window and dark roles with the app background, and once the page view exists it paints
 * that view's viewport too. changeEvent reruns applyBackground on palette changes, using a flag so
 * it does not re-enter itself.
 */
#include "preview/PDFPreview.h"

#include "components/BusyIndicator.h"
#include "preview/ContentUnavailableView.h"
#include "preview/PdfPagesView.h"
#include "theme/AppPalette.h"

#include <QEvent>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>
#include <QTimer>
#include <QVBoxLayout>

PDFPreview::PDFPreview(const QString& filePath, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_document(new QPdfDocument(this)),
      m_spinner(new BusyIndicator(20, this))
{
    m_spinner->setReduceMotion(reduceMotion);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    applyBackground();
    // The spinner gets a turn on screen before the document is opened.
    QTimer::singleShot(0, this, &PDFPreview::load);
}

PDFPreview::~PDFPreview() = default;

void PDFPreview::load()
{
    // The file is opened here on the UI thread, one turn after construction, so the spinner added
    // in the constructor has been shown once before this call runs.
    const QPdfDocument::Error error = m_document->load(m_filePath);
    m_spinner->hide();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // A file that loads without an error but has zero pages is treated as failed too.
    if (error != QPdfDocument::Error::None || m_document->pageCount() == 0) {
        m_failedView = new ContentUnavailableView(QStringLiteral("Could not open PDF"), QStringLiteral("doc"),
                                                  QFileInfo(m_filePath).fileName(), this);
        layout->addWidget(m_failedView, 1);
        m_loadState = LoadState::failed;
    } else {
        m_view = new PdfPagesView(this);
        m_view->setDocument(m_document);
        layout->addWidget(m_view, 1);
        m_loadState = LoadState::loaded;
        // This runs a second time because the constructor's call happened before m_view existed,
        // so the new viewport still had its default Dark and Window roles.
        applyBackground();
    }
    Q_EMIT loadStateChanged(m_loadState);
}

void PDFPreview::applyBackground()
{
    // The page gutter follows the appearance; the view paints it with the dark role of its viewport.
    QPalette p = palette();
    const QColor background = AppPalette::background().resolve(p);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Dark, background);
    setPalette(p);
    if (m_view) {
        QPalette vp = m_view->viewport()->palette();
        vp.setColor(QPalette::Dark, background);
        vp.setColor(QPalette::Window, background);
        m_view->viewport()->setPalette(vp);
        // The same palette goes on both the view and its viewport, so whichever of them paints the
        // gutter uses the background colour.
        m_view->setPalette(vp);
    }
}

void PDFPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // setPalette inside applyBackground sends this widget another PaletteChange; m_applyingPalette
    // makes that nested event skip applyBackground instead of recursing.
    if (event->type() == QEvent::PaletteChange && !m_applyingPalette) {
        m_applyingPalette = true;
        applyBackground();
        m_applyingPalette = false;
    }
}
