/*
 * Builds the window-modal warning boxes. Each Choice becomes a button named choice<index> in the
 * given order. Return and Escape are pointed at the safe choice, and destructive buttons get the
 * destructive text colour. ask runs create, maps the clicked button back to its index by that
 * object name and deletes the box. askAboutUnsavedChanges depends on the fixed order Save,
 * Discard, Cancel.
 */
#include "components/ConfirmationAlert.h"

#include "theme/AppPalette.h"
#include "theme/PaletteChangeFollower.h"

#include <QPushButton>

namespace {

// The choice Return and Escape take: with a destructive choice among them, the one that loses nothing.
qsizetype safeChoice(const QList<ConfirmationAlert::Choice>& choices)
{
    // Example: for Discard, Save the result is 1, the first choice that is not destructive. For
    // Save, Discard, Cancel it is 2, the reject one. If every choice is destructive it is −1, and
    // create then sets no default.
    qsizetype firstKept = -1;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices.at(i).role == QMessageBox::RejectRole)
            return i;
        if (firstKept < 0 && choices.at(i).role != QMessageBox::DestructiveRole)
            firstKept = i;
    }
    return firstKept;
}

void drawAsDestructive(QPushButton* button)
{
    // The lambda sets the button text to the destructive colour, and applyNow runs it once at
    // creation.
    auto* follower = new PaletteChangeFollower(button, [button] {
        QPalette p = button->palette();
        const QColor red = AppPalette::destructive().resolve(button);
        // Only Active and Inactive are coloured, so a disabled destructive button keeps the
        // disabled text colour.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::ButtonText, red);
        button->setPalette(p);
    });
    follower->applyNow();
}

} // namespace

namespace ConfirmationAlert {

QMessageBox* create(QWidget* parent, const QString& heading, const QString& message,
                    const QList<Choice>& choices)
{
    auto* box = new QMessageBox(QMessageBox::Warning, heading, heading, QMessageBox::NoButton, parent);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    bool losesSomething = false;
    for (const Choice& choice : choices)
        losesSomething = losesSomething || choice.role == QMessageBox::DestructiveRole;
    const qsizetype safe = safeChoice(choices);
    QPushButton* byDefault = nullptr;
    QPushButton* escape = nullptr;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        QPushButton* button = box->addButton(choices.at(i).label, choices.at(i).role);
        button->setObjectName(QStringLiteral("choice%1").arg(i));
        if (choices.at(i).role == QMessageBox::DestructiveRole)
            drawAsDestructive(button);
        // With a destructive choice, both Return and Escape go to the safe index, and nothing is
        // set when that index is −1. Without one, the first button is the default and the first
        // reject-role button answers Escape.
        if (losesSomething ? i == safe : i == 0)
            byDefault = button;
        if (losesSomething ? i == safe : (!escape && choices.at(i).role == QMessageBox::RejectRole))
            escape = button;
    }
    if (byDefault)
        box->setDefaultButton(byDefault);
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

int ask(QWidget* parent, const QString& heading, const QString& message, const QList<Choice>& choices)
{
    QMessageBox* box = create(parent, heading, message, choices);
    box->exec();
    int chosen = -1;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // Buttons are matched by the object name set in create, since clickedButton returns one of
        // the box's own buttons.
        if (box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("choice%1").arg(i))
            chosen = int(i);
        // With no clicked button, for example when the window is closed, the first reject-role
        // choice is taken. When there is none, the result is −1.
        if (chosen < 0 && !box->clickedButton() && choices.at(i).role == QMessageBox::RejectRole)
            chosen = int(i);
    }
    // The box is deleted only after its clicked button has been read, because that button belongs
    // to the box.
    delete box;
    return chosen;
}

QMessageBox::StandardButton askAboutUnsavedChanges(QWidget* parent, const QString& message, bool mayCancel)
{
    QList<Choice> choices{{QStringLiteral("Save"), QMessageBox::AcceptRole},
                          {QStringLiteral("Discard"), QMessageBox::DestructiveRole}};
    if (mayCancel)
        choices.append({QStringLiteral("Cancel"), QMessageBox::RejectRole});
    // Index 0 is Save and 1 is Discard. Both 2 (Cancel) and −1 (closed with no reject-role choice)
    // map to Cancel.
    switch (ask(parent, unsavedChangesHeading, message, choices)) {
    case 0:
        return QMessageBox::Save;
    case 1:
        return QMessageBox::Discard;
    default:
        return QMessageBox::Cancel;
    }
}

} // namespace ConfirmationAlert
