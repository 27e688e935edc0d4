/*
 * Keeps two row stacks: the top one for availability and the default-sync switch, the bottom one
 * for one MemorySyncRow per workspace. rebuild runs at construction and on workspacesChanged. It
 * detaches the existing workspace rows keyed by id, reuses those whose workspace is still listed
 * in the new order, and deletes the rest. Availability is checked again on show and on window
 * activation, rebuilding only when the answer changed.
 */
#include "settings/MemorySection.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "settings/MemorySyncRow.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "stores/ClaudeCodeMemorySync.h"
#include "stores/WorkspaceStore.h"

#include "components/ToggleSwitch.h"
#include <QEvent>
#include <QVBoxLayout>

MemorySection::MemorySection(AppSettings& settings, WorkspaceStore& workspaces, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_workspaces(workspaces), m_rows(new SettingsRows(this)),
      m_workspaceRows(new SettingsRows(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_rows);
    layout->addWidget(m_workspaceRows);
    connect(&m_workspaces, &WorkspaceStore::workspacesChanged, this, &MemorySection::rebuild);
    rebuild();
}

void MemorySection::rebuild()
{
    m_rows->clear();
    QHash<QString, MemorySyncRow*> previous;
    // takeAll detaches the rows instead of destroying them, so they can be put back with their
    // state.
    for (QWidget* w : m_workspaceRows->takeAll()) {
        if (auto* row = qobject_cast<MemorySyncRow*>(w))
            previous.insert(row->workspace().id, row);
    }
    m_shownAvailable = ClaudeCodeMemorySync::isClaudeCodeAvailable();
    if (!m_shownAvailable) {
        // When unavailable, every old row is deleted and the workspace stack stays empty.
        qDeleteAll(previous);
        m_rows->addRow(new SettingsRow(
            QStringLiteral("Claude Code sync"),
            QStringLiteral("Claude Code was not detected. Memories stay local to this app."), nullptr));
        return;
    }
    auto* toggle = new ToggleSwitch(QStringLiteral("Sync new workspaces"));
    toggle->setChecked(m_settings.value(StoredSettings::memorySyncAutoNewWorkspaces));
    // Each flip writes the setting at once.
    connect(toggle, &ToggleSwitch::toggled, this,
            [this](bool on) { m_settings.setValue(StoredSettings::memorySyncAutoNewWorkspaces, on); });
    m_rows->addRow(new SettingsRow(
        QStringLiteral("Sync new workspaces"),
        QStringLiteral("Enable Claude Code memory sync by default for newly created workspaces."), toggle));
    for (const Workspace& workspace : m_workspaces.workspaces()) {
        // take removes the match, so the leftovers deleted below belong to workspaces no longer
        // listed; a repeated id gets a new row the second time.
        MemorySyncRow* row = previous.take(workspace.id);
        m_workspaceRows->addRow(row ? row : new MemorySyncRow(workspace));
    }
    qDeleteAll(previous);
}

void MemorySection::refreshAvailability()
{
    if (ClaudeCodeMemorySync::isClaudeCodeAvailable() != m_shownAvailable)
        rebuild();
}

void MemorySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAvailability();
}

void MemorySection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Checked only while shown in the active window, so losing activation or a hidden section
    // never probes.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow())
        refreshAvailability();
}
