#pragma once

#include <QObject>
#include <QPointer>

class PreviewEditController;
class QAction;

// The preview's menu commands as actions of its own: "Edit File" (titled "Done Editing" while
// editing) and "Save File", the one route of Ctrl+S. They are bound to the edit controller of the shown
// pane, which is bound to the shown file's document: they keep their titles and enabled state from it
// and run its actions only while allowed. The window places them once, for its lifetime; with no pane
// shown they are bound to nothing and disabled.
class PreviewCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewCommands)

public:
    explicit PreviewCommands(QObject* parent = nullptr);
    explicit PreviewCommands(PreviewEditController& controller, QObject* parent = nullptr);

    // The controller the actions act on from now on; null: none (both disabled).
    void setController(PreviewEditController* controller);

    QAction* editMode() const { return m_editMode; }
    QAction* save() const { return m_save; }

    // What the edit-mode action does: leaves edit mode, or enters it, when allowed.
    void toggleEditMode();

private:
    void refresh();
    void saveNow();

    QPointer<PreviewEditController> m_controller;
    QAction* m_editMode;
    QAction* m_save;
};
