#pragma once

#include <QList>
#include <QMargins>
#include <QPdfView>
#include <QRect>
#include <QSizeF>

// The pages of a PDF one under the other, fitted to the width, with a gap between them and a thin
// edge and soft shadow around each, so that a white page stands apart from a white pane; a thin
// overlay scroller in place of the desktop's scroll bar.
class PdfPagesView final : public QPdfView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PdfPagesView)

public:
    static constexpr int pageGap = 12;
    static constexpr int margin = 12;

    explicit PdfPagesView(QWidget* parent = nullptr);

    // Where the pages lie in the view's viewport now.
    QList<QRect> pageRects() const;
    // Where pages of the given sizes in points lie in the whole document when fitted to `viewportWidth`
    // at `pixelsPerPoint`, the way the view places them.
    static QList<QRect> layOutPages(const QList<QSizeF>& pointSizes, qreal pixelsPerPoint, int viewportWidth,
                                    const QMargins& margins, int spacing);

protected:
    void paintEvent(QPaintEvent* event) override;
};
