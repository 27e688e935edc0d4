#pragma once

#include <QObject>

class PreviewEditController;
class QAction;

// The preview's menu commands as actions of its own: "Edit File" (titled "Done Editing" while
// editing) and "Save File". They keep their titles and enabled state from the edit controller, and
// run the file view's actions only while allowed. The window's menus add them while the preview is
// shown; they go with the preview.
class PreviewCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewCommands)

public:
    explicit PreviewCommands(PreviewEditController& controller, QObject* parent = nullptr);

    QAction* editMode() const { return m_editMode; }
    QAction* save() const { return m_save; }

    // What the edit-mode action does: leaves edit mode, or enters it, when allowed.
    void toggleEditMode();

private:
    void refresh();
    void saveNow();

    PreviewEditController& m_controller;
    QAction* m_editMode;
    QAction* m_save;
};
