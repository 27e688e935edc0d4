#pragma once

#include "chat/palette/ComposerPalette.h"

// The palette of a chat that offers none: never open, every call does nothing.
class ClosedComposerPalette final : public ComposerPalette
{
public:
    bool isOpen() const override { return false; }
    void update(const QString&) override {}
    void moveSelection(int) override {}
    std::optional<QString> commit(const QString&) override { return std::nullopt; }
    void close() override {}
    void setSources(const Workspace&) override {}
    void reloadSources(const QString&) override {}
};
