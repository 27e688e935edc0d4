#include "app/FolderChooserDialog.h"

#include <QPointer>

FolderChooserDialog::FolderChooserDialog(const WorkspaceStore::FolderChoiceRequest& request, Answer answer,
                                         QWidget* parent)
    : QFileDialog(parent, request.message), m_answer(std::move(answer))
{
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, request.prompt);
    setWindowModality(Qt::WindowModal);
    connect(this, &QFileDialog::finished, this, &FolderChooserDialog::answer);
}

void FolderChooserDialog::answer(int result)
{
    const QList<QUrl> urls = selectedUrls();
    deleteLater();
    if (!m_answer)
        return;
    // Once only: a dialog finished twice still answers the store once.
    const Answer answer = std::exchange(m_answer, {});
    if (result == QDialog::Accepted && !urls.isEmpty())
        answer(urls.constFirst());
    else
        answer(std::nullopt);
}

WorkspaceStore::FolderChooser FolderChooserDialog::chooserOver(QWidget* window)
{
    const QPointer<QWidget> over(window);
    return [over](const WorkspaceStore::FolderChoiceRequest& request, Answer answer) {
        if (!over) {
            answer(std::nullopt);
            return;
        }
        (new FolderChooserDialog(request, std::move(answer), over->window()))->open();
    };
}
