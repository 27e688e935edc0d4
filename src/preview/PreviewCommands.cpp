#include "preview/PreviewCommands.h"

#include "preview/PreviewEditController.h"

#include <QAction>

PreviewCommands::PreviewCommands(PreviewEditController& controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_editMode(new QAction(this)),
      m_save(new QAction(QStringLiteral("Save File"), this))
{
    connect(m_editMode, &QAction::triggered, this, &PreviewCommands::toggleEditMode);
    connect(m_save, &QAction::triggered, this, &PreviewCommands::saveNow);
    connect(&m_controller, &PreviewEditController::stateChanged, this, &PreviewCommands::refresh);
    refresh();
}

void PreviewCommands::refresh()
{
    m_editMode->setText(m_controller.isEditing() ? QStringLiteral("Done Editing")
                                                 : QStringLiteral("Edit File"));
    m_editMode->setEnabled(m_controller.canToggleEditMode());
    m_save->setEnabled(m_controller.canSave());
}

void PreviewCommands::toggleEditMode()
{
    // Read again at the moment of the call: a shortcut may come before the menu was refreshed.
    if (!m_controller.canToggleEditMode())
        return;
    if (m_controller.isEditing())
        m_controller.finishEditing();
    else
        m_controller.beginEditing();
}

void PreviewCommands::saveNow()
{
    if (m_controller.canSave())
        m_controller.save();
}
