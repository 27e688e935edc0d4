/*
 * Owns two actions, the edit-mode toggle and save, which act on whatever PreviewEditController is
 * set. setController moves the signal connections to the new controller. refresh then rebuilds the
 * toggle's title and both enabled states from that controller. The trigger handlers check
 * permission again before calling the controller.
 */
#include "preview/PreviewCommands.h"

#include "preview/PreviewEditController.h"

#include <QAction>

PreviewCommands::PreviewCommands(QObject* parent)
    : QObject(parent), m_editMode(new QAction(this)), m_save(new QAction(QStringLiteral("Save File"), this))
{
    m_editMode->setObjectName(QStringLiteral("toggle-file-edit-mode"));
    m_save->setObjectName(QStringLiteral("save-file"));
    connect(m_editMode, &QAction::triggered, this, &PreviewCommands::toggleEditMode);
    connect(m_save, &QAction::triggered, this, &PreviewCommands::saveNow);
    // With no controller yet, the first refresh titles the toggle "Edit File" and disables both
    // actions.
    refresh();
}

PreviewCommands::PreviewCommands(PreviewEditController& controller, QObject* parent) : PreviewCommands(parent)
{
    setController(&controller);
}

void PreviewCommands::setController(PreviewEditController* controller)
{
    if (m_controller == controller)
        return;
    // Every connection from the old controller to this object is dropped, so its signals no longer
    // refresh these actions.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &PreviewEditController::stateChanged, this, &PreviewCommands::refresh);
        // The connection is queued, so refresh runs on a later turn when the QPointer reads null
        // and both actions disable. It does not run inside the controller's destruction.
        connect(controller, &QObject::destroyed, this, &PreviewCommands::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void PreviewCommands::refresh()
{
    const bool editing = m_controller && m_controller->isEditing();
    m_editMode->setText(editing ? QStringLiteral("Done Editing") : QStringLiteral("Edit File"));
    m_editMode->setEnabled(m_controller && m_controller->canToggleEditMode());
    m_save->setEnabled(m_controller && m_controller->canSave());
}

void PreviewCommands::toggleEditMode()
{
    // Read again at the moment of the call: a shortcut may come before the menu was refreshed.
    if (!m_controller || !m_controller->canToggleEditMode())
        return;
    if (m_controller->isEditing())
        m_controller->finishEditing();
    else
        m_controller->beginEditing();
}

void PreviewCommands::saveNow()
{
    // This is the same recheck as in toggleEditMode; the future returned by save is not used here.
    if (m_controller && m_controller->canSave())
        m_controller->save();
}
