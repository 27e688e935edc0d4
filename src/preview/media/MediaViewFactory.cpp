/*
 * Implements MediaViews: it creates the PDF, audio and video preview widgets, hands a video view
 * its URL, and renders the first page of a PDF as a thumbnail. One file-scope instance registers
 * itself with MediaViews::provide as the module's statics are initialised. The widgets are owned
 * by their parent as usual.
 */
#include "preview/media/MediaViewFactory.h"

#include "platform/RegularFile.h"
#include "preview/media/AudioPreview.h"
#include "preview/media/PDFPreview.h"
#include "preview/media/VideoPreview.h"

#include <QPainter>
#include <QPdfDocument>

namespace {

// This instance lives as long as the module, which is what the pointer given to provide relies on.
MediaViewFactory factory;
// Runs as the module is loaded (or, where the views are linked in, at start-up).
[[maybe_unused]] const bool provided = (MediaViews::provide(&factory), true);

} // namespace

QWidget* MediaViewFactory::createPdfPreview(const QString& filePath, bool reduceMotion, QWidget* parent)
{
    return new PDFPreview(filePath, reduceMotion, parent);
}

QWidget* MediaViewFactory::createAudioPreview(const QUrl& url, std::function<void()> activatePreview,
                                              QWidget* parent)
{
    return new AudioPreview(url, std::move(activatePreview), parent);
}

QWidget* MediaViewFactory::createVideoPreview(std::function<void()> activatePreview, QWidget* parent)
{
    return new VideoPreview(std::move(activatePreview), parent);
}

void MediaViewFactory::configureVideoPreview(QWidget* view, const QUrl& url, bool isPreviewActive)
{
    // Any view that is not a VideoPreview is left alone.
    if (auto* video = qobject_cast<VideoPreview*>(view))
        video->configure(url, isPreviewActive);
}

QImage MediaViewFactory::pdfThumbnail(const QString& path, int side)
{
    // The document loads from the checked file's descriptorPath rather than from the path itself.
    RegularFile checked = RegularFile::open(path);
    if (!checked.isOpen())
        return {};
    QPdfDocument document;
    // A load error, or a document with no pages, gives a null image.
    if (document.load(checked.descriptorPath()) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    // A page with no size gives a null image instead of being scaled.
    if (page.isEmpty())
        return {};
    // Worked: a 612×792-point page with side 256 comes to 198×256. expandedTo keeps a very thin
    // page at least 1×1.
    const QSize size = page.scaled(side, side, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image = document.render(0, size);
    if (image.isNull())
        return {};
    // Pages render with a transparent background; a thumbnail shows them on paper.
    QImage paper(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The white fill goes down first, and the rendered page is drawn over it.
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    return paper;
}
