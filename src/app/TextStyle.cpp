/*
 * Keeps a widget's text colour tied to a colour worked out from the widget itself, and works it
 * out again after every palette change. Each setter creates a follower object that is a child of
 * the widget, so it is deleted with the widget. The follower applies the colour at once. It then
 * watches the widget's events and re-applies the colour one event-loop turn after a palette
 * change.
 */
#include "app/TextStyle.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

class TextColorFollower final : public QObject
{
public:
    TextColorFollower(QWidget* widget, std::function<QColor(const QWidget*)> color)
        : QObject(widget), m_widget(widget), m_color(std::move(color))
    {
        // The filter must be in place before apply(), so that the follower sees the palette change
        // that apply() causes and skips it.
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Every widget hears of an appearance change in turn; read the colours once all of them have.
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
            !m_applying && !m_pending) {
            m_pending = true;
            // Passing `this` as context drops the call if the follower is destroyed first.
            // m_pending folds several changes into one apply.
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                apply();
            });
        }
        // The event is never consumed; the widget still handles its own palette change.
        return false;
    }

private:
    void apply()
    {
        // setPalette sends the widget a PaletteChange while it runs; this flag stops the filter
        // from answering it with another apply, which would loop forever.
        m_applying = true;
        QPalette p = m_widget->palette();
        const QColor c = m_color(m_widget);
        // Only the Active and Inactive groups are set, so the Disabled group's text colours stay
        // as the palette gives them.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::WindowText, c);
            p.setColor(group, QPalette::Text, c);
        }
        m_widget->setPalette(p);
        m_applying = false;
    }

    QWidget* m_widget;
    std::function<QColor(const QWidget*)> m_color;
    bool m_applying = false;
    bool m_pending = false;
};

} // namespace

namespace TextStyle {

void setForegroundLevel(QWidget* widget, AppPalette::ForegroundLevel level)
{
    new TextColorFollower(widget, [level](const QWidget* w) { return AppPalette::foreground(level, w); });
}

void setColor(QWidget* widget, const AppColor& color)
{
    new TextColorFollower(widget, [&color](const QWidget* w) { return color.resolve(w); });
}

} // namespace TextStyle
