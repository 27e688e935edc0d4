/*
 * Wraps Fusion in a proxy style that changes two things: the tool bar extension icons come back as
 * an icon engine that asks Fusion for the real image only when first painted or measured, and the
 * focus-rect primitive is replaced by FocusRing's painting or by nothing. Every other request
 * passes through to Fusion.
 */
#include "theme/AppStyle.h"

#include "theme/FocusRing.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

// An icon that asks the style for its image the first time it is drawn or measured.
class DeferredStandardIcon final : public QIconEngine
{
public:
    // The source sits behind a shared pointer so the engine and all its clones read and cache one
    // image.
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_source(std::make_shared<Source>(Source{style, which, direction, std::nullopt}))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }

private:
    struct Source
    {
        QPointer<const QStyle> style;
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
        std::optional<QIcon> icon;
    };

    // Copies share what was read, so each image is read once.
    const QIcon& icon()
    {
        Source& s = *m_source;
        // The first paint, pixmap, size or available-sizes request reads the image; later ones
        // reuse it.
        if (!s.icon) {
            QStyleOption option;
            option.direction = s.direction;
            // The QPointer goes null if the style is destroyed, and then an empty icon is cached
            // instead.
            s.icon = s.style ? s.style->standardIcon(s.which, &option) : QIcon();
        }
        return *s.icon;
    }

    // Private and used only by clone, which therefore shares the same Source.
    DeferredStandardIcon(const DeferredStandardIcon&) = default;

    std::shared_ptr<Source> m_source;
};

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                             const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton) {
        // Direction comes from the option first, then the widget, then the application.
        const Qt::LayoutDirection direction =
            option ? option->direction
                   : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
        // Reads from baseStyle(), the Fusion style, so the deferred read does not come back into
        // this override.
        return QIcon(new DeferredStandardIcon(baseStyle(), standardIcon, direction));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // Fusion's rectangle is never drawn: without a widget, or when FocusRing says it is not
        // shown, nothing is painted.
        if (widget && FocusRing::isShown(widget))
            FocusRing::paint(*painter, QRectF(option->rect), 5, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
