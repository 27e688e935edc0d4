#pragma once

#include "app/ContentView.h"
#include "engine/AppStores.h"
#include "platform/UpdateChecker.h"

#include <QMainWindow>
#include <QMessageBox>

#include <functional>

class AppearanceController;
class KavriCommands;
class PreviewCommands;

// The application's one main window: "Kavri", at least 1296 × 720, first shown at 1776 × 940 (both
// within a smaller screen), with the root view and the menus. The engine starts when the window's content is
// first on screen (a restored minimised window does not start it again) and stops when the window closes.
// Closing while the preview holds unsaved edits asks first instead of dropping them.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize minimumContentSize{1296, 720};
    static constexpr QSize idealContentSize{1776, 940};

    // Asks what to do with unsaved edits before closing: Save, Discard or Cancel.
    using UnsavedEditsPrompt = std::function<QMessageBox::StandardButton()>;

    MainWindow(const AppStores& stores, AppearanceController& appearance, UpdateChecker& updater,
               ContentView::Opening opening = ContentView::Opening::atOnce, QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView* contentView() const { return m_content; }
    KavriCommands* commands() const { return m_commands; }

    void setUnsavedEditsPrompt(UnsavedEditsPrompt prompt) { m_unsavedEditsPrompt = std::move(prompt); }
    // The unsaved-edits guard of closing and quitting, for whoever ends the application from outside
    // the window (the desktop session): true when it may go on.
    bool mayQuit();
    // The Save, Discard or Cancel question itself.
    QMessageBox::StandardButton askAboutUnsavedEdits();
    // Closes the window as Quit does, for an end nobody may be there to answer for (a termination
    // signal): unsaved edits go to a recovery copy first and nothing is asked; only when they cannot
    // be kept is the usual question asked. The copy is written off the window's thread, which answers
    // meanwhile; `done` gets true when the window closed, or, while a close is already asking or
    // saving, when the edits are now kept and the application may end. A call while an earlier one is
    // still writing its copy leaves the end to that one.
    void closeKeepingUnsavedEdits(std::function<void(bool closed)> done);
    // Keeps the window, and the least it may be resized to, within a screen smaller than they are
    // (the space `available` leaves for windows), so it never opens partly off screen.
    void fitInto(const QRect& available);

    // "Check for Updates…".
    void checkForUpdates();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void contentShown();
    void showUpdateResult(const UpdateChecker::Result& result, bool userInitiated);
    void showAbout();

    AppStores m_stores;
    AppearanceController& m_appearance;
    UpdateChecker& m_updater;
    ContentView* m_content;
    KavriCommands* m_commands;
    PreviewCommands* m_previewCommands;
    UnsavedEditsPrompt m_unsavedEditsPrompt;
    bool m_contentShown = false;
    bool m_closesWithoutAsking = false;
    // A close is asking about unsaved edits or saving them, in an event loop of its own.
    int m_guarding = 0;
    // The edits were kept in a recovery copy while that close was asking: its answer no longer matters.
    bool m_keptWhileGuarding = false;
    // A signal's copy of the unsaved edits is being written.
    bool m_keepingForSignal = false;
};
