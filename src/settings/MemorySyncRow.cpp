/*
 * One settings row per workspace whose switch always reflects the link state read back from the
 * memory-sync functions, on each show and after each toggle. apply pushes that state to the switch
 * with its signals blocked, and puts either the last error or the workspace path in the subtitle.
 */
#include "settings/MemorySyncRow.h"

#include "platform/StandardPath.h"
#include "settings/SettingsRow.h"
#include "stores/ClaudeCodeMemorySync.h"

#include "components/ToggleSwitch.h"
#include <QSignalBlocker>
#include <QVBoxLayout>

MemorySyncRow::MemorySyncRow(const Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace),
      m_toggle(new ToggleSwitch(QStringLiteral("Sync memory of ") + workspace.name))
{
    m_row = new SettingsRow(workspace.name, path(), m_toggle, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    connect(m_toggle, &ToggleSwitch::toggled, this, &MemorySyncRow::toggleSync);
}

QString MemorySyncRow::path() const
{
    return StandardPath::ofUrl(m_workspace.url);
}

void MemorySyncRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshState();
}

void MemorySyncRow::refreshState()
{
    // The error text is not cleared here, so a failure stays shown across shows until the next
    // toggle.
    m_isEnabled = ClaudeCodeMemorySync::isSynced(path());
    apply();
}

void MemorySyncRow::toggleSync(bool on)
{
    // Cleared first so a successful toggle removes an earlier failure's text.
    m_errorText.reset();
    const auto error = on ? ClaudeCodeMemorySync::enable(path()) : ClaudeCodeMemorySync::disable(path());
    if (error)
        m_errorText = error->localizedDescription();
    // Read back rather than trusting `on`: a failed enable leaves the switch off with the error
    // shown.
    m_isEnabled = ClaudeCodeMemorySync::isSynced(path());
    apply();
}

void MemorySyncRow::apply()
{
    // Setting the switch from the file system must not count as the user flipping it.
    const QSignalBlocker block(m_toggle);
    m_toggle->setChecked(m_isEnabled);
    // The error, when present, replaces the path as the subtitle.
    m_row->setSubtitle(m_errorText.value_or(path()));
}
