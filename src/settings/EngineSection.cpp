/*
 * Shows one settings row holding a status badge and a Restart button for the sidecar controller;
 * the badge takes the controller's state at construction and again on every stateChanged.
 */
#include "settings/EngineSection.h"

#include "components/EngineStatusBadge.h"
#include "engine/SidecarController.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

EngineSection::EngineSection(SidecarController& sidecar, QWidget* parent)
    : QWidget(parent), m_sidecar(sidecar)
{
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_badge = new EngineStatusBadge(controls);
    m_restart = new QPushButton(QStringLiteral("Restart"), controls);
    row->addWidget(m_badge);
    row->addWidget(m_restart);

    auto* rows = new SettingsRows(this);
    rows->addRow(new SettingsRow(
        QStringLiteral("Engine"),
        QStringLiteral("The local engine that powers chat, file tools, and preview actions."), controls));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows);

    // Restart is a stop followed by a start on the same controller; the badge follows whatever
    // states these emit.
    connect(m_restart, &QPushButton::clicked, this, [this] {
        m_sidecar.stop();
        m_sidecar.start();
    });
    connect(&m_sidecar, &SidecarController::stateChanged, this,
            [this] { m_badge->setState(m_sidecar.state()); });
    // Needed because stateChanged reports only later changes.
    m_badge->setState(m_sidecar.state());
}
