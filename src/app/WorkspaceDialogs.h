#pragma once

#include "stores/WorkspaceStore.h"

#include <QObject>
#include <QPointer>

class AppController;
class NewWorkspaceSheet;
class QMessageBox;
class QWidget;

// The dialogs the workspace commands open over the window: the folder chooser the workspace store asks
// for ("Open Workspace…"), the new-workspace sheet and the "Could Not Open Workspace" alert. It shows
// the controller's workspace error as it changes and tells it when the alert is dismissed. The store
// and the controller outlive this object; its dialogs (window-modal, parented to the window) go with
// it, and with them any answer the store still waits for.
class WorkspaceDialogs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceDialogs)

public:
    // `host` is the widget whose window the dialogs sit over; it outlives this object.
    WorkspaceDialogs(AppController& controller, WorkspaceStore& workspaces, QWidget* host);
    ~WorkspaceDialogs() override;

    // Opens the sheet (or raises the one open); nothing while sign-in is required.
    void presentNewWorkspaceSheet();
    NewWorkspaceSheet* newWorkspaceSheet() const;
    QMessageBox* workspaceAlert() const;

private:
    void chooseFolder(const WorkspaceStore::FolderChoiceRequest& request);
    void closeNewWorkspaceSheet();
    void giveTheKeyboardBack();
    void showWorkspaceError();

    AppController& m_controller;
    WorkspaceStore& m_workspaces;
    QWidget* m_host;
    QPointer<NewWorkspaceSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
};
