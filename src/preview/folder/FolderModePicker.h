#pragma once

#include "preview/folder/FolderViewMode.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QToolButton;

// Grid or list for the folder view: two icon buttons of which exactly one is on. It takes its
// natural size and never stretches.
class FolderModePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderModePicker)

public:
    FolderModePicker(FolderViewMode mode, std::function<void(FolderViewMode)> onChange,
                     QWidget* parent = nullptr);

    void setMode(FolderViewMode mode);
    FolderViewMode mode() const;
    QToolButton* listButton() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    QToolButton* m_grid;
    QToolButton* m_list;
    QButtonGroup* m_group;
    std::function<void(FolderViewMode)> m_onChange;
};
