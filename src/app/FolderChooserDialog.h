#pragma once

#include "stores/WorkspaceStore.h"

#include <QFileDialog>

#include <optional>

// The open panel of "Open Workspace…": a folder dialog over the window that never blocks. It answers
// exactly once, with the chosen folder or nothing, and deletes itself afterwards.
class FolderChooserDialog final : public QFileDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderChooserDialog)

public:
    FolderChooserDialog(const WorkspaceStore::FolderChoiceRequest& request, QWidget* parent);

    // Ends the dialog with this answer, as the user's choice (or cancel) would.
    void choose(const std::optional<QUrl>& folder);

Q_SIGNALS:
    void answered(const std::optional<QUrl>& folder);

private:
    void finishWith(int result);

    bool m_answered = false;
};
