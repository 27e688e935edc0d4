#pragma once

#include "chat/palette/ComposerPalette.h"
#include "chat/palette/SkillsPaletteSource.h"

#include <QPointer>

#include <functional>

class PaletteController;
class PalettePanel;

// The composer's "/" palette of engine skills: the controller, one skills source per workspace folder,
// and the panel above the composer that shows the open state. Rows never take the focus; a click on a
// row selects it and accepts it as Return does.
class SkillsComposerPalette final : public ComposerPalette
{
public:
    explicit SkillsComposerPalette(SkillsPaletteSource::SkillLister lister);
    ~SkillsComposerPalette() override;

    bool isOpen() const override;
    void update(const QString& draft) override;
    void moveSelection(int step) override;
    std::optional<QString> commit(const QString& draft) override;
    void close() override;
    void setSources(const Workspace& workspace) override;
    void reloadSources(const QString& draft) override;
    QWidget* panel() override;
    void setAcceptHandler(std::function<void()> accept) override { m_accept = std::move(accept); }

    PaletteController& controller() const { return *m_controller; }

private:
    void showState();

    SkillsPaletteSource::SkillLister m_lister;
    std::unique_ptr<PaletteController> m_controller;
    QPointer<PalettePanel> m_panel;
    std::function<void()> m_accept;
};
