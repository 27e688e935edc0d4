#include "preview/media/PDFPreview.h"

#include "components/BusyIndicator.h"
#include "platform/BackgroundTask.h"
#include "platform/RegularFile.h"
#include "preview/ContentUnavailableView.h"
#include "preview/media/PdfPagesView.h"
#include "theme/AppPalette.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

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

PDFPreview::~PDFPreview()
{
    // The document closes when it is deleted with the other children, after this object is no longer a
    // PDFPreview, and says so through statusChanged.
    disconnect(m_document, nullptr, this, nullptr);
}

void PDFPreview::load()
{
    // Checked and opened on a worker: a pipe named ".pdf" must not block this thread. The document
    // then reads the checked descriptor, never the path again.
    const QString path = m_filePath;
    BackgroundTask::run(
        this, [path] { return std::make_shared<RegularFile>(RegularFile::open(path)); },
        [this](const std::shared_ptr<RegularFile>& checked) {
            m_file = new QFile(this);
            if (!checked->handTo(*m_file)) {
                finishLoading(false);
                return;
            }
            connect(m_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
                if (m_loadState == LoadState::loading &&
                    (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error))
                    finishLoading(status == QPdfDocument::Status::Ready);
            });
            m_document->load(m_file);
            if (m_loadState == LoadState::loading && m_document->status() != QPdfDocument::Status::Loading)
                finishLoading(m_document->status() == QPdfDocument::Status::Ready);
        });
}

void PDFPreview::finishLoading(bool ready)
{
    m_spinner->hide();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!ready || m_document->pageCount() == 0) {
        m_failedView = new ContentUnavailableView(QStringLiteral("Could not open PDF"), QStringLiteral("doc"),
                                                  QFileInfo(m_filePath).fileName(), this);
        layout->addWidget(m_failedView, 1);
        m_loadState = LoadState::failed;
    } else {
        m_view = new PdfPagesView(this);
        m_view->setDocument(m_document);
        layout->addWidget(m_view, 1);
        m_loadState = LoadState::loaded;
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
        m_view->setPalette(vp);
    }
}

void PDFPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingPalette) {
        m_applyingPalette = true;
        applyBackground();
        m_applyingPalette = false;
    }
}
