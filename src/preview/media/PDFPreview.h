#pragma once

#include <QWidget>

class BusyIndicator;
class ContentUnavailableView;
class QFile;
class QPdfDocument;
class QPdfView;

// Shows a PDF file, every page one under the other, fitted to the pane's width (PdfPagesView). A file that is
// missing, unreadable or not a PDF shows "Could not open PDF" with its name.
//
// The dispatch creates it with: new PDFPreview(filePath, reduceMotion, parent)
class PDFPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PDFPreview)

public:
    enum class LoadState
    {
        loaded,
        loading,
        failed
    };

    PDFPreview(const QString& filePath, bool reduceMotion, QWidget* parent = nullptr);
    ~PDFPreview() override;

    LoadState loadState() const { return m_loadState; }
    QPdfDocument* document() const { return m_document; }
    QPdfView* pdfView() const { return m_view; }
    ContentUnavailableView* failedView() const { return m_failedView; }

Q_SIGNALS:
    void loadStateChanged(PDFPreview::LoadState state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void load();
    void finishLoading(bool ready);
    void applyBackground();

    QString m_filePath;
    LoadState m_loadState = LoadState::loading;
    bool m_applyingPalette = false;
    // The checked file the document reads; it lives as long as the document.
    QFile* m_file = nullptr;
    QPdfDocument* m_document;
    QPdfView* m_view = nullptr;
    BusyIndicator* m_spinner;
    ContentUnavailableView* m_failedView = nullptr;
};
