#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class CodeTextView;

// The code editor's horizontal scroller: a 12-pixel strip along the bottom with a capsule thumb that
// thickens and darkens under the pointer or while dragged. A press anywhere on the strip centres the
// thumb under the pointer and scrolls there at once; there is no paging and no track. Hidden whenever
// the text fits.
class CodeHorizontalScrollIndicatorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeHorizontalScrollIndicatorView)

public:
    static constexpr int stripHeight = 12;
    static constexpr qreal minimumThumbWidth = 36;
    static constexpr qreal hitSlop = 4;

    // The geometry, apart from any widget. Widths in pixels; `offset` is the horizontal scroll position.
    static QRectF computeThumbRect(qreal documentWidth, qreal visibleWidth, qreal offset, qreal trackWidth);
    static bool hasHorizontalOverflow(qreal documentWidth, qreal visibleWidth, qreal trackWidth);
    // The thumb widened by the slop on both sides; empty without overflow.
    static QRectF thumbHitRect(const QRectF& thumbRect, bool overflow);
    // The scroll offset that centres the thumb under `pointerX`; none when nothing can scroll.
    static std::optional<qreal> offsetForPointer(qreal pointerX, qreal documentWidth, qreal visibleWidth,
                                                 qreal trackWidth);

    explicit CodeHorizontalScrollIndicatorView(QWidget* parent = nullptr);

    void setTextView(CodeTextView* textView) { m_textView = textView; }
    // Recomputes the thumb from the text view and shows or hides the strip.
    void refresh();

    QRectF thumbRect() const { return m_thumbRect; }
    bool isHovering() const { return m_isHovering; }
    bool isDragging() const { return m_isDragging; }
    bool overflows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Metrics
    {
        qreal documentWidth = 0;
        qreal visibleWidth = 0;
        qreal offset = 0;
    };
    Metrics metrics() const;
    void scrollToPointer(qreal x);
    void updateHover(const QPointF& position);

    QPointer<CodeTextView> m_textView;
    QRectF m_thumbRect;
    bool m_isHovering = false;
    bool m_isDragging = false;
};
