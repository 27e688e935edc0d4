#pragma once

#include <functional>

// What the main window offers to its menu commands. The root window rebuilds this whenever one of the
// flags may have changed; a menu item calls an action only through a context it has just read, and is
// disabled while the context is missing or its flag says no.
struct KavriAppCommandContext
{
    std::function<void()> showSettings;
    std::function<void()> showKeyboardShortcuts;
    std::function<void()> newWorkspace;
    std::function<void()> openWorkspace;
    std::function<void()> toggleSidebar;
    std::function<void()> refreshWorkspace;
    std::function<void()> newChat;
    std::function<void()> closeCurrentChat;
    std::function<void()> selectPreviousChat;
    std::function<void()> selectNextChat;

    bool canNewWorkspace = false;
    bool canOpenWorkspace = false;
    bool canToggleSidebar = false;
    bool canRefreshWorkspace = false;
    bool canNewChat = false;
    bool canCloseCurrentChat = false;
    bool canSelectPreviousChat = false;
    bool canSelectNextChat = false;
};

// What the file preview offers while it is shown; closing the window reads it to guard unsaved edits.
// The menus use the preview's own actions instead.
struct KavriPreviewCommandContext
{
    std::function<void()> toggleEditMode;
    std::function<void()> save;

    // The shown file is in edit mode.
    bool isEditing = false;
    // The file is editable and not being saved and, while editing, has no unsaved changes.
    bool canToggleEditMode = false;
    // The file is editable, in edit mode, has unsaved changes and is not being saved.
    bool canSave = false;
    // The shown text differs from the file, a save under way or not.
    bool hasUnsavedEdits = false;
    // Saves and returns once the outcome is known: true when nothing unsaved remains. For callers that
    // must know before going on (closing the window); the menu uses `save`.
    std::function<bool()> saveAndWait = {};
    // Writes unsaved edits to a recovery copy at once, asking nothing: true when nothing unsaved is left
    // uncopied. For an end nobody can answer for (a termination signal).
    std::function<bool()> keepUnsavedEdits = {};
};
