#pragma once

#include "components/KavriCommandContexts.h"

#include <optional>

class QWidget;

// What the root window needs of one of its panes, whatever the pane is: the widget it places, the
// commands the pane offers the menus while it is shown, and whether closing now would lose edits.
// The root knows its panes through this alone, apart from creating them.
class Pane
{
public:
    virtual ~Pane() = default;

    virtual QWidget* widget() const = 0;
    // Nothing for a pane that offers no commands of its own.
    virtual std::optional<KavriPreviewCommandContext> commandContext() const { return std::nullopt; }
    bool hasUnsavedEdits() const
    {
        const std::optional<KavriPreviewCommandContext> commands = commandContext();
        return commands && commands->canSave;
    }
};
