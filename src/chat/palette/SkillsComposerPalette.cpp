/*
 * Forwards every palette call to an owned PaletteController and builds, on first request, a panel
 * that mirrors the controller's state. The controller's stateChanged repaints the panel. Hovering
 * a row selects it in the controller. Clicking a row selects it and then runs the accept handler,
 * as Return would.
 */
#include "chat/palette/SkillsComposerPalette.h"

#include "chat/palette/PaletteController.h"
#include "chat/palette/PalettePanel.h"
#include "platform/StandardPath.h"

SkillsComposerPalette::SkillsComposerPalette(SkillsPaletteSource::SkillLister lister)
    : m_lister(std::move(lister)), m_controller(std::make_unique<PaletteController>())
{}

SkillsComposerPalette::~SkillsComposerPalette() = default;

bool SkillsComposerPalette::isOpen() const
{
    return m_controller->isOpen();
}

void SkillsComposerPalette::update(const QString& draft)
{
    m_controller->update(draft);
}

void SkillsComposerPalette::moveSelection(int step)
{
    m_controller->moveSelection(step);
}

std::optional<QString> SkillsComposerPalette::commit(const QString& draft)
{
    return m_controller->commit(draft);
}

void SkillsComposerPalette::close()
{
    m_controller->close();
}

void SkillsComposerPalette::setSources(const Workspace& workspace)
{
    // Each call replaces all of the controller's sources with a single skills source for the
    // workspace folder, built from the lister kept at construction.
    m_controller->setSources(
        {std::make_shared<SkillsPaletteSource>(m_lister, StandardPath::ofUrl(workspace.url))});
}

void SkillsComposerPalette::reloadSources(const QString& draft)
{
    m_controller->reloadSources(draft);
}

QWidget* SkillsComposerPalette::panel()
{
    // m_panel is a QPointer, so once the panel is destroyed this check fails and a fresh panel is
    // built and wired again.
    if (m_panel)
        return m_panel;
    m_panel = new PalettePanel;
    // Each connection uses the panel as its context, so all three end when the panel is destroyed.
    QObject::connect(m_controller.get(), &PaletteController::stateChanged, m_panel, [this] { showState(); });
    QObject::connect(m_panel, &PalettePanel::rowHovered, m_panel,
                     [this](int index) { m_controller->select(index); });
    QObject::connect(m_panel, &PalettePanel::rowChosen, m_panel, [this](int index) {
        m_controller->select(index);
        if (m_accept)
            m_accept();
    });
    // Brings a new panel in step with a palette that may already be open.
    showState();
    return m_panel;
}

void SkillsComposerPalette::showState()
{
    if (!m_panel)
        return;
    const auto& state = m_controller->state();
    if (state)
        m_panel->setOpenState(*state);
    // With no state the panel is hidden; its last open state stays set but unseen.
    m_panel->setVisible(state.has_value());
}
