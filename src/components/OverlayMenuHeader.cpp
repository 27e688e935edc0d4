/*
 * Draws a one-line menu header: the title is left-aligned and the optional detail is
 * right-aligned, both in 11-point system fonts. `sizeHint` asks for the full title, the detail and
 * a minimum gap. When the widget is narrower, `paintEvent` first shortens the detail to the room
 * the whole title leaves, then shortens the title to the room the shortened detail leaves. Each
 * setter asks for a new size and a repaint.
 */
#include "components/OverlayMenuHeader.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// The header's paddings and gaps in points. `spacing` plus `minSpacer` is the least gap kept
// between title and detail.
constexpr qreal paddingH = 10;
constexpr qreal paddingTop = 9;
constexpr qreal paddingBottom = 5;
constexpr qreal spacing = 8;
constexpr qreal minSpacer = 8;

QFont titleFont()
{
    return UiFont::system(11, QFont::Medium);
}
QFont detailFont()
{
    return UiFont::system(11, QFont::Normal);
}
} // namespace

QColor OverlayMenuHeader::detailColor(const QWidget* widget)
{
    return AppPalette::stateText().resolve(widget);
}

OverlayMenuHeader::OverlayMenuHeader(const QString& title, const std::optional<QString>& detail,
                                     QWidget* parent)
    : QWidget(parent), m_title(title), m_detail(detail)
{
    // Spans the menu's width at a fixed height, and never takes focus.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayMenuHeader::setTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

void OverlayMenuHeader::setDetail(const std::optional<QString>& detail)
{
    m_detail = detail;
    updateGeometry();
    update();
}

QSize OverlayMenuHeader::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    // For example, with a 40-point title and no detail, the width is 10 + 40 + 8 + 8 + 10 = 76. A
    // detail adds 8 plus its own width.
    qreal width = paddingH + title.horizontalAdvance(m_title) + spacing + minSpacer + paddingH;
    if (m_detail)
        width += spacing + QFontMetricsF(detailFont()).horizontalAdvance(*m_detail);
    // Both lines share one row, so the taller font's line height sets the height.
    const qreal lineHeight = qMax(title.height(), QFontMetricsF(detailFont()).height());
    return QSize(int(std::ceil(width)), int(std::ceil(paddingTop + lineHeight + paddingBottom)));
}

QSize OverlayMenuHeader::minimumSizeHint() const
{
    // Only the side paddings are required, so a layout can shrink the header until both texts are
    // elided away.
    return QSize(int(2 * paddingH), sizeHint().height());
}

void OverlayMenuHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF content = QRectF(rect()).adjusted(paddingH, paddingTop, -paddingH, -paddingBottom);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());

    qreal detailWidth = 0;
    QString detail;
    if (m_detail) {
        // The detail keeps one line; it yields to the title only as far as it must.
        const qreal titleWidth = titleMetrics.horizontalAdvance(m_title);
        // For example, with 200 points of content and a 60-point title, the detail may take 200 −
        // 60 − 16 − 8 = 116 points. It is elided on the right only if it is wider than that.
        const qreal room = qMax<qreal>(0, content.width() - titleWidth - 2 * spacing - minSpacer);
        detail = detailMetrics.elidedText(*m_detail, Qt::ElideRight, room);
        detailWidth = detailMetrics.horizontalAdvance(detail);
    }
    const qreal titleRoom =
        content.width() - (m_detail ? detailWidth + 2 * spacing + minSpacer : spacing + minSpacer);
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, qMax<qreal>(0, titleRoom));

    p.setFont(titleFont());
    p.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
    p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (m_detail) {
        p.setFont(detailFont());
        p.setPen(detailColor(this));
        // Shares the content rectangle with the title; the right alignment keeps it at the
        // trailing end.
        p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, detail);
    }
}
