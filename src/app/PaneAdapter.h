#pragma once

#include "app/Pane.h"

#include <QPointer>
#include <QWidget>

#include <concepts>

// A pane widget seen through the root's Pane interface. A view with a `commandContext()` offers its
// commands; the others offer none. Holds the widget weakly: the window's content owns it.
template <class View>
class PaneAdapter final : public Pane
{
public:
    explicit PaneAdapter(View* view) : m_view(view) {}

    QWidget* widget() const override { return m_view; }
    std::optional<KavriPreviewCommandContext> commandContext() const override
    {
        if constexpr (requires(const View& v) {
                          { v.commandContext() } -> std::convertible_to<KavriPreviewCommandContext>;
                      }) {
            if (m_view)
                return m_view->commandContext();
        }
        return std::nullopt;
    }

private:
    QPointer<View> m_view;
};
