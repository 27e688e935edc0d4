/*
 * Opens the workspace dialogs over the host's window in answer to signals. A controller request
 * opens the new-workspace sheet, a store request opens a folder chooser, and a change of the
 * controller's error shows a warning alert. The sheet and the alert are tracked through QPointers,
 * so they read as null once deleted. When either dialog closes, giveTheKeyboardBack reactivates
 * the window.
 */
#include "app/WorkspaceDialogs.h"

#include "app/AppController.h"
#include "app/FolderChooserDialog.h"
#include "app/NewWorkspaceSheet.h"
#include "stores/WorkspaceStore.h"

#include <QMessageBox>

WorkspaceDialogs::WorkspaceDialogs(AppController& controller, WorkspaceStore& workspaces, QWidget* host)
    : m_controller(controller), m_workspaces(workspaces), m_host(host)
{
    connect(&m_controller, &AppController::newWorkspaceRequested, this,
            &WorkspaceDialogs::presentNewWorkspaceSheet);
    connect(&m_controller, &AppController::workspaceErrorChanged, this,
            &WorkspaceDialogs::showWorkspaceError);
    connect(&m_workspaces, &WorkspaceStore::folderChoiceRequested, this, &WorkspaceDialogs::chooseFolder);
}

WorkspaceDialogs::~WorkspaceDialogs()
{
    // Deletes whichever of the two dialogs still exists; a null QPointer makes the delete do
    // nothing.
    delete m_sheet.data();
    delete m_alert.data();
}

void WorkspaceDialogs::chooseFolder(const WorkspaceStore::FolderChoiceRequest& request)
{
    auto* dialog = new FolderChooserDialog(request, m_host->window());
    // The chooser's answer goes straight to the store.
    connect(dialog, &FolderChooserDialog::answered, &m_workspaces, &WorkspaceStore::takeChosenFolder);
    connect(dialog, &QDialog::finished, this, &WorkspaceDialogs::giveTheKeyboardBack);
    dialog->open();
}

NewWorkspaceSheet* WorkspaceDialogs::newWorkspaceSheet() const
{
    return m_sheet;
}

QMessageBox* WorkspaceDialogs::workspaceAlert() const
{
    return m_alert;
}

void WorkspaceDialogs::presentNewWorkspaceSheet()
{
    if (m_controller.isSignInGated())
        return;
    // A second request raises the existing sheet instead of opening another one.
    if (m_sheet) {
        m_sheet->raise();
        m_sheet->activateWindow();
        return;
    }
    // The sheet's callbacks check that this object still exists before touching it.
    const QPointer<WorkspaceDialogs> self(this);
    m_sheet = new NewWorkspaceSheet(
        [self](const QString& name, const QUrl& parent) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            // The sheet closes only on success. An error is handed back to the sheet, which stays
            // open.
            std::optional<QString> error = self->m_controller.createWorkspace(name, parent);
            if (!error)
                self->closeNewWorkspaceSheet();
            return error;
        },
        [self] {
            if (self)
                self->closeNewWorkspaceSheet();
        },
        QStringLiteral("Untitled"), m_controller.newWorkspaceParent(), m_host->window());
    m_sheet->open();
}

void WorkspaceDialogs::closeNewWorkspaceSheet()
{
    if (NewWorkspaceSheet* sheet = m_sheet) {
        // m_sheet is cleared first, so a new request during the close opens a fresh sheet.
        // deleteLater is used because this can run from inside the sheet's own callback.
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
        giveTheKeyboardBack();
    }
}

void WorkspaceDialogs::giveTheKeyboardBack()
{
    // A dialog over the window closed: the window takes the keyboard back, on the control that had it
    // (or the one the dialog's answer gave it to), whether or not the desktop activates it by itself.
    QWidget* window = m_host->window();
    // Only a visible window that is not already active is activated.
    if (window->isVisible() && !window->isActiveWindow())
        window->activateWindow();
}

void WorkspaceDialogs::showWorkspaceError()
{
    // Any earlier alert is removed before a new one is shown, so at most one is tracked at a time.
    if (m_alert) {
        m_alert->deleteLater();
        m_alert = nullptr;
    }
    const std::optional<AppController::WorkspaceActionError>& error = m_controller.workspaceError();
    // A cleared error simply leaves the window without an alert.
    if (!error)
        return;
    m_alert =
        new QMessageBox(QMessageBox::Warning, error->title, error->title, QMessageBox::Ok, m_host->window());
    m_alert->setInformativeText(error->message);
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->setWindowModality(Qt::WindowModal);
    // The id is captured so that dismissing this alert clears this error, even if the controller
    // holds a newer one by then.
    const QUuid id = error->id;
    connect(m_alert, &QMessageBox::finished, &m_controller,
            [c = &m_controller, id] { c->dismissWorkspaceError(id); });
    connect(m_alert, &QMessageBox::finished, this, &WorkspaceDialogs::giveTheKeyboardBack);
    m_alert->open();
}
