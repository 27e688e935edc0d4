#pragma once

#include "preview/media/MediaViews.h"

// The media views themselves, in the module that links the PDF engine and media playback.
class MediaViewFactory final : public MediaViews
{
public:
    QWidget* createPdfPreview(const QString& filePath, bool reduceMotion, QWidget* parent) override;
    QWidget* createAudioPreview(const QUrl& url, std::function<void()> activatePreview,
                                QWidget* parent) override;
    QWidget* createVideoPreview(std::function<void()> activatePreview, QWidget* parent) override;
    void configureVideoPreview(QWidget* view, const QUrl& url, bool isPreviewActive) override;
    QImage pdfThumbnail(const QString& path, int side) override;
};
