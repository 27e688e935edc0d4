#pragma once

#include "stores/WorkspaceStore.h"

#include <QFileDialog>

#include <functional>
#include <optional>

// The open panel of "Open Workspace…": a folder dialog over the window that never blocks. It answers
// exactly once, with the chosen folder or nothing, and deletes itself afterwards.
class FolderChooserDialog final : public QFileDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderChooserDialog)

public:
    using Answer = std::function<void(const std::optional<QUrl>&)>;

    FolderChooserDialog(const WorkspaceStore::FolderChoiceRequest& request, Answer answer, QWidget* parent);

    // The store's folder chooser showing this dialog over `window`'s window; while `window` is gone it
    // answers nothing at once. The store outlives the window: uninstall it before the window goes.
    static WorkspaceStore::FolderChooser chooserOver(QWidget* window);

private:
    void answer(int result);

    Answer m_answer;
};
