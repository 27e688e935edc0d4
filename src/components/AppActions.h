#pragma once

#include <functional>

// What a pane may ask of the window it sits in. The root window fills one of these and hands the same
// value to every pane; a pane calls only what is set and never reaches past it into the window.
struct AppActions
{
    std::function<void()> toggleSidebar;
    std::function<void()> newWorkspace;
    std::function<void()> openWorkspace;
    std::function<void()> showKeyboardShortcuts;
    std::function<void()> showSettings;

    // Calls `action` when it is set.
    static void run(const std::function<void()>& action)
    {
        if (action)
            action();
    }
};
