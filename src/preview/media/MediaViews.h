#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The views of PDF, audio and video files, and the first page of a PDF as a thumbnail. They live in a
// module of their own, loaded the first time one of them is needed: the PDF engine and media playback
// bring over a dozen libraries with them (an audio server's client and its codecs among them), which
// would otherwise all be mapped and linked before the window's first frame, for files the user may
// never open. A program that links the views in (the tests, the gallery) has them from the start.
class MediaViews
{
public:
    virtual ~MediaViews() = default;

    virtual QWidget* createPdfPreview(const QString& filePath, bool reduceMotion, QWidget* parent) = 0;
    virtual QWidget* createAudioPreview(const QUrl& url, std::function<void()> activatePreview,
                                        QWidget* parent) = 0;
    // A video view shows nothing until it is configured, and is configured again whenever the active
    // pane changes.
    virtual QWidget* createVideoPreview(std::function<void()> activatePreview, QWidget* parent) = 0;
    virtual void configureVideoPreview(QWidget* view, const QUrl& url, bool isPreviewActive) = 0;
    // The first page of the PDF at `path` on white paper, fitted into a square of `side` pixels; a null
    // image when it cannot be read. Safe on any thread.
    virtual QImage pdfThumbnail(const QString& path, int side) = 0;

    // The views, from any thread: the module is loaded on the first call. nullptr, logged once, when it
    // cannot be loaded (a broken installation).
    static MediaViews* get();
    // The views' own code calls this as it is loaded, or at start-up where it is linked in.
    static void provide(MediaViews* views);
};
