#pragma once

#include <QAccessibleWidget>

// What a screen reader is told of a scroll area's viewport: a plain container. Qt makes the scroll
// area the viewport's focus proxy, so the viewport would say it is focused whenever its area is, and
// a screen reader would hear two focused controls, the second one without a name. The area alone
// says so; the viewport never takes the keyboard itself.
class ScrollViewportAccessible final : public QAccessibleWidget
{
public:
    explicit ScrollViewportAccessible(QWidget* viewport);

    // Installs the factory of every scroll area's viewport, once per process.
    static void install();

    QAccessible::State state() const override;
};
