#pragma once

#include <QWidget>

class BusyIndicator;
class PreviewEditController;
class QLabel;
class QToolButton;

// The trailing part of the preview header for files: the file view's problem in red, a small
// indicator with what the file is busy with (saving, reverting, loading, a paste going in) while it
// is, then "Edit", or "Save", "Revert" and "Done"; a button that cannot act while the file is busy is
// disabled with the reason as its help. Each button is enabled as the document's rule allows its action
// now, and acts through the pane's edit controller on the document bound at the moment of the click.
class PreviewEditControls final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewEditControls)

public:
    static constexpr int errorMaxWidth = 240;

    explicit PreviewEditControls(PreviewEditController& controller, QWidget* parent = nullptr);

    QLabel* errorLabel() const { return m_error; }
    BusyIndicator* busyIndicator() const { return m_busy; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* saveButton() const { return m_save; }
    QToolButton* revertButton() const { return m_revert; }
    QToolButton* doneButton() const { return m_done; }

private:
    void refresh();

    PreviewEditController& m_controller;
    QLabel* m_error;
    BusyIndicator* m_busy;
    QLabel* m_busyText;
    QToolButton* m_edit;
    QToolButton* m_save;
    QToolButton* m_revert;
    QToolButton* m_done;
};
