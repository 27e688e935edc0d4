#include "preview/FilePreview.h"

#include "components/ConfirmationAlert.h"
#include "components/EngineStatusBadge.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/StandardPath.h"
#include "preview/BreadcrumbBar.h"
#include "preview/EngineStatusBar.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewEditControls.h"
#include "preview/PreviewPlaceholder.h"
#include "preview/folder/FolderModePicker.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/AppPalette.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The header's background with its 1-pixel rule along the bottom.
class PaneHeader final : public QWidget
{
public:
    explicit PaneHeader(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PreviewHeader")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppPalette::background().resolve(this));
        p.fillRect(QRect(0, height() - 1, width(), 1), AppPalette::border().resolve(this));
    }
};

bool sameSelection(const OptionalWorkspaceNode& a, const OptionalWorkspaceNode& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace

FilePreview::FilePreview(const AppStores& stores, const ViewFlag& isPaneResizing, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_isPaneResizing(isPaneResizing),
      m_controller(new PreviewEditController(this)), m_folderMode(FolderViewModes::stored(*stores.settings)),
      m_header(new PaneHeader(this)),
      m_breadcrumbs(new BreadcrumbBar(
          *stores.workspaces, [this] { activatePreview(); },
          [this](const WorkspaceNode& node) { m_stores.navigation->setSelection(node); }, m_header)),
      m_editControls(new PreviewEditControls(*m_controller, m_header)),
      m_folderPicker(new FolderModePicker(
          m_folderMode,
          [this](FolderViewMode mode) {
              m_folderMode = mode;
              FolderViewModes::store(*m_stores.settings, mode);
          },
          m_header)),
      m_content(new QStackedWidget(this)),
      m_placeholder(new PreviewPlaceholder(QStringLiteral("doc.text.magnifyingglass"),
                                           QStringLiteral("No file selected"), {}, m_content)),
      m_statusBar(new EngineStatusBar(*stores.sidecar, this))
{
    setObjectName(QStringLiteral("FilePreview"));
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 8, 16, 9);
    headerRow->setSpacing(12);
    headerRow->addWidget(m_breadcrumbs, 1);
    headerRow->addWidget(m_folderPicker, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_editControls, 0, Qt::AlignVCenter);
    m_header->setMinimumHeight(42);
    root->addWidget(m_header);

    m_content->addWidget(m_placeholder);
    root->addWidget(m_content, 1);
    root->addWidget(m_statusBar);

    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this,
            &FilePreview::handleSelectionChange);
    connect(m_stores.workspaces, &WorkspaceStore::refreshVersionChanged, this, [this] {
        if (m_preview)
            m_preview->reclassify();
        m_breadcrumbs->refresh();
        updateHeader();
    });
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, m_breadcrumbs, &BreadcrumbBar::refresh);
    connect(m_controller, &PreviewEditController::stateChanged, this,
            [this] { m_breadcrumbs->setShowsDirtyIndicator(m_controller->isDirty()); });
    qApp->installEventFilter(this);

    m_lastSelection = m_stores.navigation->selection();
    updateView();
}

FilePreview::~FilePreview()
{
    if (m_preview)
        m_preview->retire();
    if (m_alert)
        delete m_alert.data();
}

EngineStatusBadge* FilePreview::statusBadge() const
{
    return m_statusBar->badge();
}

// Clicks anywhere in the pane, its controls included, make it the active pane; the click itself goes
// on to whatever was clicked.
//
// A double click belongs to the widget its first click pressed. When that click opened a file, the
// file's view now lies under the pointer; Qt hands it the second click as a double click of its own,
// which selected a word of the text just shown. Such a double click goes nowhere.
bool FilePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only the first receiver: a press the widget leaves comes here again for each parent.
        if (!m_lastPressed || !widget->isAncestorOf(m_lastPressed))
            m_lastPressed = widget;
        break;
    case QEvent::MouseButtonDblClick:
        if ((widget == this || isAncestorOf(widget)) &&
            (!m_lastPressed || (m_lastPressed != widget && !widget->isAncestorOf(m_lastPressed) &&
                                !m_lastPressed->isAncestorOf(widget))))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (widget == this || isAncestorOf(widget))
            activatePreview();
        break;
    default:
        break;
    }
    return false;
}

void FilePreview::activatePreview()
{
    m_stores.navigation->setActivePane(ActivePane::preview);
}

// The guard

void FilePreview::writeSelection(const OptionalWorkspaceNode& selection)
{
    m_ownWrite = selection;
    m_stores.navigation->setSelection(selection);
}

void FilePreview::handleSelectionChange()
{
    const OptionalWorkspaceNode now = m_stores.navigation->selection();
    if (m_ownWrite) {
        // A write of ours may be answered by no notification at all (the store only reports changes),
        // so the next one is ours only when it carries the value we wrote.
        const OptionalWorkspaceNode own = *std::exchange(m_ownWrite, std::nullopt);
        if (sameSelection(own, now)) {
            updateView();
            return;
        }
    }
    if (!m_lastSelection || (now && *now == *m_lastSelection)) {
        m_lastSelection = now;
        updateView();
        return;
    }
    if (!m_controller->allows(PreviewEditController::Action::leave)) {
        m_pendingSelection = now;
        writeSelection(m_lastSelection);
        showUnsavedSelectionAlert();
        return;
    }
    m_controller->reset();
    m_lastSelection = now;
    updateView();
}

void FilePreview::applyPendingSelection()
{
    if (!m_pendingSelection)
        return;
    const OptionalWorkspaceNode p = std::exchange(m_pendingSelection, std::nullopt);
    m_controller->reset();
    m_lastSelection = p;
    writeSelection(p);
}

void FilePreview::showUnsavedSelectionAlert()
{
    if (m_alert) {
        if (!m_alert->isVisible())
            m_alert->open();
        return;
    }
    QMessageBox* box =
        ConfirmationAlert::create(this, ConfirmationAlert::unsavedChangesHeading,
                                  QStringLiteral("Save or discard changes before opening another file."),
                                  {{QStringLiteral("Save"), QMessageBox::AcceptRole},
                                   {QStringLiteral("Discard"), QMessageBox::DestructiveRole},
                                   {QStringLiteral("Cancel"), QMessageBox::RejectRole}});
    box->setObjectName(QStringLiteral("UnsavedSelectionAlert"));
    QAbstractButton* save = box->findChild<QAbstractButton*>(QStringLiteral("choice0"));
    QAbstractButton* discard = box->findChild<QAbstractButton*>(QStringLiteral("choice1"));
    connect(box, &QMessageBox::buttonClicked, this, [this, save, discard](QAbstractButton* button) {
        if (button == save)
            saveThenContinue();
        else if (button == discard)
            discardThenContinue();
        else
            cancelPendingSelection();
    });
    m_alert = box;
    box->open();
}

void FilePreview::saveThenContinue()
{
    if (!m_controller->document())
        return;
    m_controller->save().then(this, [this](bool saved) {
        if (saved)
            applyPendingSelection();
    });
}

void FilePreview::discardThenContinue()
{
    m_controller->revert();
    applyPendingSelection();
}

void FilePreview::cancelPendingSelection()
{
    m_pendingSelection.reset();
}

bool FilePreview::saveAndWait()
{
    return m_controller->saveAndWait();
}

bool FilePreview::hasUnsavedEdits() const
{
    return !m_controller->allows(PreviewEditController::Action::leave);
}

// Leaving the panes

QMessageBox::StandardButton FilePreview::askToLeave(bool mayCancel)
{
    if (m_leavePrompt)
        return m_leavePrompt(mayCancel);
    QString message = QStringLiteral("Save or discard changes before the file closes.");
    if (const std::optional<QString>& error = m_controller->errorMessage())
        message += QLatin1Char('\n') + *error;
    return ConfirmationAlert::askAboutUnsavedChanges(this, message, mayCancel);
}

bool FilePreview::mayLeave(bool mayCancel)
{
    if (m_isAskingToLeave)
        return false;
    while (!m_controller->allows(PreviewEditController::Action::leave)) {
        m_isAskingToLeave = true;
        const QMessageBox::StandardButton answer = askToLeave(mayCancel);
        m_isAskingToLeave = false;
        if (answer == QMessageBox::Discard)
            return true;
        if (answer == QMessageBox::Save) {
            if (saveAndWait())
                return true;
            if (mayCancel)
                return false;
            continue; // cannot stay: ask again, now with the reason the save failed
        }
        if (mayCancel)
            return false;
    }
    return true;
}

// Layout

void FilePreview::updateHeader()
{
    const OptionalWorkspaceNode& selection = m_lastSelection;
    m_header->setVisible(selection.has_value());
    if (!selection)
        return;
    // What the shown path was found to be (on a worker): a path that vanished gets the edit controls.
    const bool isFolder = m_preview && m_preview->kind() == FileKind::folder;
    m_folderPicker->setVisible(isFolder);
    m_editControls->setVisible(!isFolder);
}

void FilePreview::updateView()
{
    const OptionalWorkspaceNode& selection = m_lastSelection;
    if (!selection) {
        if (m_preview) {
            m_preview->retireAndDelete();
            m_preview = nullptr;
            m_previewID.clear();
        }
        m_content->setCurrentWidget(m_placeholder);
        updateHeader();
        return;
    }
    m_breadcrumbs->setSelection(*selection);
    const QString id = selection->id();
    bool focusInView = false;
    if (!m_preview || id != m_previewID) {
        // The keyboard in the view being replaced goes on to the new one: hidden with the focus inside,
        // the old view would hand it to the window's first control.
        const QWidget* focused = QApplication::focusWidget();
        focusInView = focused && m_preview && m_preview->isAncestorOf(focused);
        if (focusInView)
            m_content->setFocus(Qt::OtherFocusReason);
        if (m_preview) {
            // Deleted later: the change may have come from inside the old view.
            m_content->removeWidget(m_preview);
            m_preview->retireAndDelete();
        }
        m_previewID = id;
        m_preview = new Preview(
            selection->url, m_stores, *m_controller, m_isPaneResizing, [this] { activatePreview(); },
            m_content);
        m_content->addWidget(m_preview);
        connect(m_preview, &Preview::kindChanged, this, &FilePreview::updateHeader);
    }
    m_content->setCurrentWidget(m_preview);
    updateHeader();
    // A path bar left with no segment to hold the keyboard hands it to the folder it opened.
    if ((focusInView && m_content->hasFocus()) || m_breadcrumbs->hasFocus())
        m_preview->takeFocus();
}
