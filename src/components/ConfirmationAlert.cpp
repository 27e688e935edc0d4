#include "components/ConfirmationAlert.h"

#include <QPushButton>

namespace ConfirmationAlert {

QMessageBox* create(QWidget* parent, const QString& heading, const QString& message,
                    const QList<Choice>& choices)
{
    auto* box = new QMessageBox(QMessageBox::Warning, heading, heading, QMessageBox::NoButton, parent);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* escape = nullptr;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        QPushButton* button = box->addButton(choices.at(i).label, choices.at(i).role);
        button->setObjectName(QStringLiteral("choice%1").arg(i));
        if (i == 0)
            box->setDefaultButton(button);
        if (!escape && choices.at(i).role == QMessageBox::RejectRole)
            escape = button;
    }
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
        if (box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("choice%1").arg(i))
            chosen = int(i);
        if (chosen < 0 && !box->clickedButton() && choices.at(i).role == QMessageBox::RejectRole)
            chosen = int(i);
    }
    delete box;
    return chosen;
}

QMessageBox::StandardButton askAboutUnsavedChanges(QWidget* parent, const QString& message, bool mayCancel)
{
    QList<Choice> choices{{QStringLiteral("Save"), QMessageBox::AcceptRole},
                          {QStringLiteral("Discard"), QMessageBox::DestructiveRole}};
    if (mayCancel)
        choices.append({QStringLiteral("Cancel"), QMessageBox::RejectRole});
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
