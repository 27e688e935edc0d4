#pragma once

#include "engine/AppStores.h"
#include "preview/folder/FolderViewMode.h"
#include "stores/WorkspaceNode.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BreadcrumbBar;
class EngineStatusBadge;
class EngineStatusBar;
class FolderModePicker;
class Preview;
class PreviewEditControls;
class PreviewEditController;
class PreviewPlaceholder;
class QStackedWidget;
class ViewFlag;

// The preview pane: a header (where the item lies, then the folder-mode picker or the edit
// controls), the view of the selected item, and the engine status bar.
//
// It owns the edit controller of the shown file and guards it: a selection that would leave a file
// with unsaved edits is undone at once and the user is asked to save, discard or cancel; the window
// asks the pane (mayLeave) before the panes are replaced by another screen. A click anywhere in the
// pane makes it the active pane. The window's edit and save commands act on its controller.
//
// What it must never do: drop unsaved edits without the user's word. Selections are compared by their
// standardized paths, so a re-spelled path is the same file; the pane's own writes of the selection
// are recognised by their value, not by counting notifications.
class FilePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilePreview)

public:
    // Asked before the panes go away with unsaved edits; Cancel is offered only when `mayCancel`.
    using LeavePrompt = std::function<QMessageBox::StandardButton(bool mayCancel)>;

    // `stores.navigation` holds the selection and the active pane this pane reads and writes.
    FilePreview(const AppStores& stores, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);
    ~FilePreview() override;

    // The shown text differs from the file, a save under way or not: until a save has succeeded the
    // edits may still be lost.
    bool hasUnsavedEdits() const;

    // The panes are about to be replaced (settings or sign-in screen): with unsaved edits, asks Save /
    // Discard (/ Cancel when `mayCancel`). True when the caller may go on; a failed save keeps the
    // pane when cancelling is possible and asks again when it is not.
    bool mayLeave(bool mayCancel);
    void setLeavePrompt(LeavePrompt prompt) { m_leavePrompt = std::move(prompt); }

    // The guard's operations.
    void activatePreview();
    void applyPendingSelection();
    void saveThenContinue();
    void discardThenContinue();
    void cancelPendingSelection();

    // State, for the window and for tests.
    PreviewEditController& editController() const { return *m_controller; }
    const OptionalWorkspaceNode& lastSelection() const { return m_lastSelection; }
    const OptionalWorkspaceNode& pendingSelection() const { return m_pendingSelection; }
    bool showsUnsavedSelectionAlert() const { return m_alert && m_alert->isVisible(); }
    QMessageBox* unsavedSelectionAlert() const { return m_alert; }
    FolderViewMode folderMode() const { return m_folderMode; }

    QWidget* header() const { return m_header; }
    BreadcrumbBar* breadcrumbBar() const { return m_breadcrumbs; }
    PreviewEditControls* editControls() const { return m_editControls; }
    FolderModePicker* folderModePicker() const { return m_folderPicker; }
    PreviewPlaceholder* placeholder() const { return m_placeholder; }
    Preview* preview() const { return m_preview; }
    EngineStatusBar* statusBar() const { return m_statusBar; }
    EngineStatusBadge* statusBadge() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleSelectionChange();
    void writeSelection(const OptionalWorkspaceNode& selection);
    void showUnsavedSelectionAlert();
    void updateView();
    void updateHeader();
    bool saveAndWait();
    QMessageBox::StandardButton askToLeave(bool mayCancel);

    AppStores m_stores;
    const ViewFlag& m_isPaneResizing;
    PreviewEditController* m_controller;
    FolderViewMode m_folderMode;

    OptionalWorkspaceNode m_lastSelection;
    OptionalWorkspaceNode m_pendingSelection;
    // The value of the pane's own last write of the selection, until a notification arrives.
    std::optional<OptionalWorkspaceNode> m_ownWrite;
    bool m_isAskingToLeave = false;
    LeavePrompt m_leavePrompt;

    QWidget* m_header;
    BreadcrumbBar* m_breadcrumbs;
    PreviewEditControls* m_editControls;
    FolderModePicker* m_folderPicker;
    QStackedWidget* m_content;
    PreviewPlaceholder* m_placeholder;
    Preview* m_preview = nullptr;
    QString m_previewID;
    EngineStatusBar* m_statusBar;
    QPointer<QMessageBox> m_alert;
    // The widget that took the last mouse press anywhere in the application.
    QPointer<QWidget> m_lastPressed;
};
