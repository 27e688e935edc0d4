/*
 * A QPdfView in multi-page, fit-to-width mode with a gap and margins. Each paint lets QPdfView
 * draw first, then adds a 1-pixel edge and three shadow rings round each page on the viewport. The
 * page positions are recomputed by layOutPages from the point sizes, the screen's logical DPI, the
 * viewport width, the margins and the spacing. pageRects then shifts them by the scroll bar
 * values. A missing or not-ready document gets no decoration.
 */
#include "preview/media/PdfPagesView.h"

#include "components/ThinScroller.h"
#include "theme/AppPalette.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

// The soft shadow under a page: rings of black, fading outwards.
constexpr double kShadowAlpha[] = {0.10, 0.05, 0.02};

} // namespace

PdfPagesView::PdfPagesView(QWidget* parent) : QPdfView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    setPageSpacing(pageGap);
    setDocumentMargins(QMargins(margin, margin, margin, margin));
    ThinScroller::overlay(this, Qt::Vertical);
}

QList<QRect> PdfPagesView::layOutPages(const QList<QSizeF>& pointSizes, qreal pixelsPerPoint,
                                       int viewportWidth, const QMargins& margins, int spacing)
{
    // Each page at the screen's resolution, in whole pixels, then scaled to the width inside the
    // margins; centred across the wider of the widest page and the viewport.
    QList<QRect> rects;
    int widest = 0;
    for (const QSizeF& points : pointSizes) {
        // Worked: a 612×792-point page at 96 dpi is 816×1056 pixels. In a 600-pixel viewport with
        // 12-pixel margins it scales by 576/816 to 576×745.
        QSize size = QSizeF(points * pixelsPerPoint).toSize();
        // A zero-width page keeps its size, which avoids a division by zero.
        if (size.width() > 0)
            size *= qreal(viewportWidth - margins.left() - margins.right()) / qreal(size.width());
        widest = std::max(widest, size.width());
        rects.append(QRect(QPoint(0, 0), size));
    }
    const int total = widest + margins.left() + margins.right();
    int y = margins.top();
    for (QRect& rect : rects) {
        // Worked: the widest page is 576, so total is 600, and in a 600 viewport the page's left
        // edge is (600 − 576) / 2 = 12.
        rect.moveTopLeft(QPoint((std::max(total, viewportWidth) - rect.width()) / 2, y));
        // Each next page starts one page height plus the spacing lower.
        y += rect.height() + spacing;
    }
    return rects;
}

QList<QRect> PdfPagesView::pageRects() const
{
    const QPdfDocument* pdf = document();
    // Before the document is ready there are no rects, so nothing is framed.
    if (!pdf || pdf->status() != QPdfDocument::Status::Ready)
        return {};
    QList<QSizeF> sizes;
    for (int page = 0; page < pdf->pageCount(); ++page)
        sizes.append(pdf->pagePointSize(page));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical DPI over 72 points per inch; without a screen, one pixel per point.
    const qreal pixelsPerPoint = (screen ? screen->logicalDotsPerInch() : 72.0) / 72.0;
    QList<QRect> rects =
        layOutPages(sizes, pixelsPerPoint, viewport()->width(), documentMargins(), pageSpacing());
    // Subtracting the scroll offsets turns document coordinates into viewport coordinates.
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (QRect& rect : rects)
        rect.translate(-scrolled);
    return rects;
}

void PdfPagesView::paintEvent(QPaintEvent* event)
{
    // The base class paints the pages and gutter first; the edge and shadows go over them.
    QPdfView::paintEvent(event);
    QPainter painter(viewport());
    const QColor edge = AppPalette::border().resolve(this);
    const QRect visible = event->rect();
    for (const QRect& page : pageRects()) {
        // The area a page's edge and shadow reach; pages whose area misses the repainted region
        // are skipped.
        const QRect around = page.adjusted(-1, -1, 1, 1 + int(std::size(kShadowAlpha)));
        if (!around.intersects(visible))
            continue;
        // The shadow falls below the page and a little to each side.
        for (size_t ring = 0; ring < std::size(kShadowAlpha); ++ring) {
            const int d = int(ring) + 1;
            QColor shade(0, 0, 0);
            shade.setAlphaF(float(kShadowAlpha[ring]));
            // Ring d lies d pixels below the page and reaches d pixels beyond each side; the side
            // columns below start d pixels down.
            painter.fillRect(QRect(page.left() - d, page.bottom() + 1 + d, page.width() + 2 * d, 1), shade);
            painter.fillRect(QRect(page.left() - 1 - d, page.top() + d, 1, page.height()), shade);
            painter.fillRect(QRect(page.right() + 1 + d, page.top() + d, 1, page.height()), shade);
        }
        // The edge is one pixel outside the page on all four sides.
        painter.fillRect(QRect(page.left() - 1, page.top() - 1, page.width() + 2, 1), edge);
        painter.fillRect(QRect(page.left() - 1, page.bottom() + 1, page.width() + 2, 1), edge);
        painter.fillRect(QRect(page.left() - 1, page.top(), 1, page.height()), edge);
        painter.fillRect(QRect(page.right() + 1, page.top(), 1, page.height()), edge);
    }
}
