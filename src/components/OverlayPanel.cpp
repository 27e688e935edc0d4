#include "components/OverlayPanel.h"

#include "theme/AppPalette.h"

#include <QCache>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

QPainterPath cardPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, OverlayPanel::cornerRadius, OverlayPanel::cornerRadius);
    return path;
}

// One box-blur pass over the alpha channel, along rows (horizontal) or columns. The pixels are reached
// through one pointer taken up front: asking the image for a scan line per pixel costs a detach check
// each time, which made a panel's first shadow take tens of milliseconds.
void boxBlurAlpha(QImage& image, int radius, bool horizontal)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto pixel = [&](int i, int line) -> QRgb& {
        const int x = horizontal ? i : line;
        const int y = horizontal ? line : i;
        return reinterpret_cast<QRgb*>(bits + y * stride)[x];
    };
    std::vector<int> src(length);
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i)
            src[i] = qAlpha(pixel(i, line));
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? src[i] : 0;
        for (int i = 0; i < length; ++i) {
            pixel(i, line) = qRgba(0, 0, 0, sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? src[in] : 0) - (out >= 0 ? src[out] : 0);
        }
    }
}

} // namespace

// Paints the panel's shadow beneath it, outside its bounds, and lets every pointer event through.
class OverlayPanelShadow final : public QWidget
{
public:
    explicit OverlayPanelShadow(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        if (m_cache.isNull() || m_cache.size() != size() * dpr)
            m_cache = sharedRender(dpr);
        QPainter p(this);
        p.drawImage(QPoint(0, 0), m_cache);
    }

private:
    // The blur depends only on the size, so panels that open again and again (recent chats, the
    // model picker) reuse the last few shadows instead of blurring anew each time.
    QImage sharedRender(qreal dpr) const
    {
        static QCache<QString, QImage> rendered(8);
        const QString key = QStringLiteral("%1x%2@%3").arg(width()).arg(height()).arg(dpr);
        if (const QImage* image = rendered.object(key))
            return *image;
        const QImage image = render(dpr);
        rendered.insert(key, new QImage(image));
        return image;
    }

    QImage render(qreal dpr) const
    {
        const QMargins m = OverlayPanel::shadowMargins();
        QImage image((size() * dpr), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF card = QRectF(rect())
                                    .adjusted(m.left(), m.top(), -m.right(), -m.bottom())
                                    .translated(0, OverlayPanel::shadowOffsetY);
            p.fillPath(cardPath(card), QColor(0, 0, 0, int(std::lround(255 * OverlayPanel::shadowOpacity))));
        }
        // Three box blurs approximate a Gaussian whose standard deviation is half the shadow radius.
        const double sigma = OverlayPanel::shadowRadius / 2.0 * dpr;
        const int box = qMax(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0)));
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurAlpha(image, box, true);
            boxBlurAlpha(image, box, false);
        }
        return image;
    }

    QImage m_cache;
};

// The card's outline, drawn above the content.
class OverlayPanelOutline final : public QWidget
{
public:
    explicit OverlayPanelOutline(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = cardPath(QRectF(rect()));
        // A 1-point stroke on the edge, clipped to the card: only its inner half shows.
        p.setClipPath(path);
        p.setPen(QPen(AppPalette::border().resolve(this), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
};

OverlayPanel::OverlayPanel(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_outline = new OverlayPanelOutline(this);
    setContent(content);
}

OverlayPanel::~OverlayPanel()
{
    delete m_shadow;
}

void OverlayPanel::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
    m_outline->raise();
    updateGeometry();
}

QMargins OverlayPanel::shadowMargins()
{
    const int reach = int(std::ceil(shadowRadius * 1.5));
    const int offset = int(shadowOffsetY);
    return QMargins(reach, qMax(0, reach - offset), reach, reach + offset);
}

QSize OverlayPanel::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(0, 0);
}

QSize OverlayPanel::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize(0, 0);
}

bool OverlayPanel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    case QEvent::LayoutRequest:
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void OverlayPanel::syncShadow()
{
    QWidget* parent = parentWidget();
    if (!parent || isWindow()) {
        if (m_shadow)
            m_shadow->hide();
        return;
    }
    if (!m_shadow || m_shadow->parentWidget() != parent) {
        delete m_shadow;
        m_shadow = new OverlayPanelShadow(parent);
    }
    m_shadow->setGeometry(geometry().marginsAdded(shadowMargins()));
    m_shadow->stackUnder(this);
    m_shadow->setVisible(isVisible());
}

void OverlayPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cardPath(QRectF(rect())), AppPalette::popover().resolve(this));
}

void OverlayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    m_outline->setGeometry(rect());
    m_outline->raise();
}
