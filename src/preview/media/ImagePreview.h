#pragma once

#include <QImage>
#include <QWidget>

class BusyIndicator;
class ContentUnavailableView;

// Shows one image file, fitted into the pane with its aspect ratio kept (small images are scaled up)
// inside an 8-pixel margin over a muted backdrop. The decode runs off the UI thread at the size shown,
// so a huge photo never stalls the window; a spinner shows meanwhile. A file that cannot be decoded
// (missing, corrupt, a format with no plugin here) shows "Could not open image" with its name instead
// of spinning forever.
//
// The dispatch creates it with: new ImagePreview(filePath, reduceMotion, parent)
class ImagePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImagePreview)

public:
    enum class State
    {
        loading,
        loaded,
        failed
    };

    ImagePreview(const QString& filePath, bool reduceMotion, QWidget* parent = nullptr);
    ~ImagePreview() override;

    State state() const { return m_state; }
    QString filePath() const { return m_filePath; }
    // The decoded pixels currently held (null until loaded).
    QImage image() const { return m_image; }
    // Where the image is drawn, in widget coordinates.
    QRect imageRect() const;

    static constexpr int inset = 8;

Q_SIGNALS:
    void stateChanged(ImagePreview::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QSize wantedPixelSize() const;
    void requestDecode();
    void applyDecoded(int generation, const QImage& image, const QSize& originalSize);
    void setState(State state);

    QString m_filePath;
    State m_state = State::loading;
    QImage m_image;
    QSize m_originalSize;
    QSize m_requestedSize;
    int m_generation = 0;
    bool m_decodeRunning = false;
    BusyIndicator* m_spinner;
    ContentUnavailableView* m_failedView = nullptr;
};
