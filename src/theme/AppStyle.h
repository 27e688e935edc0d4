#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion, which draws only from the palette, so the same colours hold
// under every desktop theme. The one difference is when the tool bar extension arrows are read: a
// menu bar makes its extension button, with its arrow, as soon as it is made, and reading Fusion's
// arrow image makes Qt load every image-format plugin it has before the window's first frame. Here
// the arrow is read the first time the button is drawn, which for a menu bar that fits is never.
// Qt's own buttons and boxes draw the application's focus ring (FocusRing) in place of Fusion's.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStyle)

public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
