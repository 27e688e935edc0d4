#pragma once

#include "stores/Workspace.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the composer needs of the "/" command palette. The chat widget holds exactly one and routes
// to it: every draft change (update), Return and Tab while it is open (commit), Up and Down while it
// is open (moveSelection), the Escape chain and every close the chat decides (close), a workspace
// becoming the chat's workspace (setSources) and the engine connecting (reloadSources).
//
// While isOpen() is false the composer treats the palette as absent: Tab moves the focus and the
// arrows move the text cursor. ClosedComposerPalette is the implementation that is never open.
class ComposerPalette
{
public:
    virtual ~ComposerPalette() = default;

    virtual bool isOpen() const = 0;
    // The draft changed (typing, a paste, a programmatic edit).
    virtual void update(const QString& draft) = 0;
    // Moves the highlighted entry by `step` (-1 up, +1 down); only called while open.
    virtual void moveSelection(int step) = 0;
    // The draft with the highlighted entry applied, or nothing when there is nothing to apply.
    virtual std::optional<QString> commit(const QString& draft) = 0;
    // Closes the palette when it is open; nothing otherwise.
    virtual void close() = 0;
    // A fresh skills source for `workspace`'s folder; closes the palette.
    virtual void setSources(const Workspace& workspace) = 0;
    // Asks the sources to load again with `draft` as the current text.
    virtual void reloadSources(const QString& draft) = 0;
    // The panel the composer area shows above the notice while the palette is open; the chat widget
    // takes ownership. Nothing means there is no panel.
    virtual QWidget* panel() { return nullptr; }
    // What a click on the panel's row runs after selecting it: the chat's acceptance, as Return.
    virtual void setAcceptHandler(std::function<void()>) {}
};
