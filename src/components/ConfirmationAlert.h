#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

// The one shape of the window's questions before something is lost or overwritten: a warning whose
// heading is its visible text (desktops often draw no dialog title), the explanation below it, and
// buttons with words only, in the order given.
//
// Return and Escape are the keys a user presses to get a dialog out of the way, so where one choice
// writes over, deletes or throws away something (the destructive role), both keys take the choice
// that loses nothing: the reject-role one ("Cancel"), or, where the user cannot stay, the first
// choice that is not destructive. The destructive choice is drawn in the palette's destructive colour.
// Without a destructive choice the first one is the default and the reject-role one answers Escape.
namespace ConfirmationAlert {

struct Choice
{
    QString label;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
};

// Built, not shown; the caller opens it (window-modal) and reads the clicked button.
QMessageBox* create(QWidget* parent, const QString& heading, const QString& message,
                    const QList<Choice>& choices);
// Shown and waited for; the index of the chosen button, or of the first reject-role one when the
// alert is closed otherwise.
int ask(QWidget* parent, const QString& heading, const QString& message, const QList<Choice>& choices);

// The heading of every unsaved-edits guard.
inline const QString unsavedChangesHeading = QStringLiteral("Unsaved changes");

// The unsaved-edits guard: "Save", "Discard" and, when the user may stay, "Cancel"; the answer as
// the matching standard button (Cancel when the alert is closed otherwise).
QMessageBox::StandardButton askAboutUnsavedChanges(QWidget* parent, const QString& message,
                                                   bool mayCancel = true);

} // namespace ConfirmationAlert
