/*
 * Draws the logo as a one-colour template: each paint renders the SVG centred into an offscreen
 * image, then tints every drawn pixel with the foreground colour at tintOpacity before copying the
 * image onto the widget.
 */
#include "chat/KavriLogoView.h"

#include "theme/AppPalette.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

KavriLogoView::KavriLogoView(int side, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KavriLogo"));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Kavri"));
}

void KavriLogoView::paintEvent(QPaintEvent*)
{
    QSvgRenderer renderer(QStringLiteral(":/images/KavriLogo.svg"));
    if (!renderer.isValid())
        return;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels so it stays sharp: a 32-point square at ratio 2 gives a 64 by 64
    // image.
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter shape(&image);
        QSizeF fitted = renderer.defaultSize().scaled(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                            fitted);
        renderer.render(&shape, target);
        // SourceIn keeps each pixel's alpha from the shape and takes its colour from the fill, so
        // transparent areas stay transparent.
        shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shape.fillRect(QRectF(QPointF(0, 0), size()), AppPalette::foreground().resolve(this, tintOpacity));
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}
