#pragma once

#include "components/HoverButton.h"

#include <functional>

// The square icon button that collapses and re-opens the sidebar: 26 × 26 points, the sidebar symbol
// in the muted colour, an accent fill while the pointer is over it. Its tooltip follows only the
// `isCollapsed` its caller passes. It never takes the keyboard focus.
class SidebarToggleButton : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarToggleButton)

public:
    static constexpr int side = 26;
    static constexpr qreal cornerRadius = 5;
    static constexpr qreal hoverOpacity = 0.85;

    SidebarToggleButton(bool isCollapsed, std::function<void()> action, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_isCollapsed; }

    static QString toolTipFor(bool isCollapsed);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_isCollapsed;
    std::function<void()> m_action;
};
