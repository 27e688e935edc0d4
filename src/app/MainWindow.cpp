#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "app/FirstPaintMarker.h"
#include "app/KavriCommands.h"
#include "app/UnsavedEditsGuard.h"
#include "components/ConfirmationAlert.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/BundleInfo.h"
#include "platform/SettingsKeys.h"
#include "preview/FilePreview.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewEditController.h"
#include "theme/AppearanceController.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>

MainWindow::MainWindow(const AppStores& stores, AppearanceController& appearance, UpdateChecker& updater,
                       ContentView::Opening opening, QWidget* parent)
    : QMainWindow(parent), m_stores(stores), m_appearance(appearance), m_updater(updater),
      m_content(new ContentView(stores, opening, this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kavri"));
    setCentralWidget(m_content);
    setMinimumSize(minimumContentSize);
    resize(idealContentSize);

    m_commands = new KavriCommands(*this, this);
    connect(m_commands, &KavriCommands::quitRequested, this, &QWidget::close);
    connect(m_commands, &KavriCommands::checkForUpdatesRequested, this, &MainWindow::checkForUpdates);
    connect(m_commands, &KavriCommands::aboutRequested, this, &MainWindow::showAbout);
    // "Edit File" and "Save File" are the window's, bound to the shown pane's file.
    m_previewCommands = new PreviewCommands(this);
    m_commands->install(m_content->controller().actions() +
                        QList<QAction*>{m_previewCommands->editMode(), m_previewCommands->save()});
    const auto bindPreviewCommands = [this] {
        FilePreview* pane = m_content->previewPane();
        m_previewCommands->setController(pane ? &pane->editController() : nullptr);
    };
    connect(m_content, &ContentView::previewPaneChanged, m_previewCommands, bindPreviewCommands);
    bindPreviewCommands();

    connect(&m_updater, &UpdateChecker::checkFinished, this, &MainWindow::showUpdateResult);
    // Every later change of the stored appearance applies at once; the initial value was applied
    // when the content was first shown.
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::appearancePreference && m_contentShown)
            m_appearance.applyStoredAppearance();
    });
    FirstPaintMarker::installIfRequested(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::fitInto(const QRect& available)
{
    if (available.isEmpty())
        return;
    setMinimumSize(minimumContentSize.boundedTo(available.size()));
    resize(size().boundedTo(available.size()));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    contentShown();
}

void MainWindow::contentShown()
{
    if (m_contentShown)
        return;
    m_contentShown = true;
    // The engine starts before the first frame: its start only launches the login shell and sets
    // the state, so the first frame already shows the engine starting. Started after it, the state
    // change repainted the window at once, and that second frame waited for the display server to
    // finish the first while input went unanswered.
    m_stores.sidecar->start();
    m_appearance.applyStoredAppearance();
}

QMessageBox::StandardButton MainWindow::askAboutUnsavedEdits()
{
    const QScopedValueRollback guarding(m_guarding, m_guarding + 1);
    const QMessageBox::StandardButton answer =
        m_unsavedEditsPrompt ? m_unsavedEditsPrompt()
                             : ConfirmationAlert::askAboutUnsavedChanges(
                                   this, QStringLiteral("Save or discard changes before the window closes."));
    // A signal kept the edits while the question was shown and is ending the application: whatever
    // ended the question, the edits are safe, and nothing more is to be saved or kept open.
    return m_keptWhileGuarding ? QMessageBox::Discard : answer;
}

bool MainWindow::mayQuit()
{
    const QScopedValueRollback guarding(m_guarding, m_guarding + 1);
    return UnsavedEditsGuard::mayClose(m_content->previewEditController(),
                                       [this] { return askAboutUnsavedEdits(); });
}

void MainWindow::closeKeepingUnsavedEdits(std::function<void(bool closed)> done)
{
    if (m_keepingForSignal)
        return;
    PreviewEditController* preview = m_content->previewEditController();
    const auto closeOnceKept = [this, done = std::move(done)](bool kept) {
        m_keepingForSignal = false;
        if (m_guarding > 0) {
            // A close is already under way, asking or saving in a loop of its own; a second close
            // would report the window closed at once and end the application with the edits in no
            // file and no copy. Only edits kept now let the application end.
            m_keptWhileGuarding = m_keptWhileGuarding || kept;
            done(kept);
            return;
        }
        m_closesWithoutAsking = kept;
        const bool closed = close();
        m_closesWithoutAsking = false;
        done(closed);
    };
    if (!preview) {
        closeOnceKept(true);
        return;
    }
    m_keepingForSignal = true;
    preview->keepUnsavedEditsSoon([self = QPointer<MainWindow>(this), closeOnceKept](bool kept) {
        if (self)
            closeOnceKept(kept);
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closesWithoutAsking && !mayQuit()) {
        event->ignore();
        return;
    }
    m_stores.sidecar->stop();
    event->accept();
}

bool MainWindow::focusNextPrevChild(bool next)
{
    // With nothing focused (a screen just replaced), Tab starts in the content, in its order.
    return m_content->moveFocus(next) || QMainWindow::focusNextPrevChild(next);
}

void MainWindow::checkForUpdates()
{
    m_updater.checkNow(true);
}

void MainWindow::showUpdateResult(const UpdateChecker::Result& result, bool userInitiated)
{
    // A check of its own only speaks up when there is something new.
    if (!userInitiated && result.kind != UpdateChecker::Result::Kind::updateAvailable)
        return;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"),
                                result.description(), QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (result.kind == UpdateChecker::Result::Kind::updateAvailable) {
        QPushButton* open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        const QUrl url = result.releaseUrl;
        connect(open, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    }
    box->open();
}

void MainWindow::showAbout()
{
    QMessageBox::about(
        this, QStringLiteral("About Kavri"),
        QStringLiteral("<b>Kavri %1</b> (build %2)<br>Work with an AI agent inside your local folders.")
            .arg(BundleInfo::shortVersion().toHtmlEscaped(), BundleInfo::buildVersion().toHtmlEscaped()));
}
