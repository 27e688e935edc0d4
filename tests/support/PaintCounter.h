#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

// Counts the paint events a widget receives, and runs `painted` (if given) at each.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget* widget, std::function<void()> painted = {}) : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            if (m_painted)
                m_painted();
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};
