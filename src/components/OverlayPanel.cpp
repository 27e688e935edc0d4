/*
 * Draws a rounded card from three widgets. The panel itself paints the card fill. The content
 * child covers the whole panel. A mouse-transparent outline child stays above the content. The
 * shadow is a widget under the same parent, stacked just beneath the panel and grown by
 * `shadowMargins`. `event` repositions it on every move, resize, show, hide, parent change or
 * stacking change. Blurred shadow tiles are shared through a small cache keyed by size and device
 * pixel ratio.
 */
#include "components/OverlayPanel.h"

#include "components/OverlayPanelShadowImage.h"
#include "theme/AppPalette.h"

#include <QCache>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QPainterPath cardPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, OverlayPanel::cornerRadius, OverlayPanel::cornerRadius);
    return path;
}

} // namespace

// Paints the panel's shadow beneath it, outside its bounds, and lets every pointer event through.
class OverlayPanelShadow final : public QWidget
{
public:
    explicit OverlayPanelShadow(QWidget* parent) : QWidget(parent)
    {
        // Mouse events pass through to whatever lies under the shadow.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        // Fetches tiles only on the first paint or after the size or device pixel ratio changes.
        if (m_tiles.image.isNull() || m_size != size() || m_dpr != dpr) {
            m_tiles = sharedTiles(dpr);
            m_size = size();
            m_dpr = dpr;
        }
        QPainter p(this);
        OverlayPanelShadowImage::paint(p, size(), m_tiles);
    }

private:
    // The blur depends only on the size, so panels that open again and again (recent chats, the
    // model picker) reuse the last few shadows instead of blurring anew each time.
    OverlayPanelShadowImage::Tiles sharedTiles(qreal dpr) const
    {
        // Holds up to eight entries at the default cost of one each. A key looks like "320x200@2",
        // so the same size at another pixel ratio is a separate entry.
        static QCache<QString, OverlayPanelShadowImage::Tiles> rendered(8);
        const QString key = QStringLiteral("%1x%2@%3").arg(width()).arg(height()).arg(dpr);
        if (const OverlayPanelShadowImage::Tiles* tiles = rendered.object(key))
            return *tiles;
        const OverlayPanelShadowImage::Tiles tiles = OverlayPanelShadowImage::tiles(size(), dpr);
        // QCache takes ownership of the heap copy and may delete it when it evicts the entry,
        // which is why the caller gets a copy.
        rendered.insert(key, new OverlayPanelShadowImage::Tiles(tiles));
        return tiles;
    }

    OverlayPanelShadowImage::Tiles m_tiles;
    QSize m_size;
    qreal m_dpr = 0;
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
    // Created before any content; `setContent` raises it again so it stays above the content.
    m_outline = new OverlayPanelOutline(this);
    setContent(content);
}

OverlayPanel::~OverlayPanel()
{
    // The shadow is a child of the panel's parent, not of the panel, so Qt would not delete it
    // along with the panel.
    delete m_shadow;
}

void OverlayPanel::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    // Deferred, since the old content may still be handling the event that led to its replacement.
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
    // For example, with a radius of 10 and an offset of 4, the reach is 15 and the margins are 15
    // left, 11 top, 15 right and 19 bottom: the shadow extends further below the card than above
    // it.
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
        // A layout change inside the content changes this panel's hints, which come from the
        // content, so the panel asks its own layout to look again.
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
    // A panel that is a window, or has no parent, has no sibling to lie under, so the shadow is
    // hidden.
    if (!parent || isWindow()) {
        if (m_shadow)
            m_shadow->hide();
        return;
    }
    // After a reparent, the old shadow belongs to the old parent and is replaced by one under the
    // new parent.
    if (!m_shadow || m_shadow->parentWidget() != parent) {
        delete m_shadow;
        m_shadow = new OverlayPanelShadow(parent);
    }
    m_shadow->setGeometry(geometry().marginsAdded(shadowMargins()));
    // Keeps the shadow directly beneath the panel even when other siblings were raised in between.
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
    // Raised again after a resize so the outline stays above the content.
    m_outline->raise();
}
