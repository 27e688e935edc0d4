/*
 * Sets up a window-modal folder picker and turns its finished signal into one answered emission:
 * the first selected URL when accepted, otherwise nothing.
 */
#include "app/FolderChooserDialog.h"

FolderChooserDialog::FolderChooserDialog(const WorkspaceStore::FolderChoiceRequest& request, QWidget* parent)
    : QFileDialog(parent, request.message)
{
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, request.prompt);
    setWindowModality(Qt::WindowModal);
    connect(this, &QFileDialog::finished, this, &FolderChooserDialog::finishWith);
}

void FolderChooserDialog::finishWith(int result)
{
    const QList<QUrl> urls = selectedUrls();
    if (result == QDialog::Accepted && !urls.isEmpty())
        choose(urls.constFirst());
    else
        choose(std::nullopt);
}

void FolderChooserDialog::choose(const std::optional<QUrl>& folder)
{
    // Once only: a dialog finished twice still answers once.
    if (m_answered)
        return;
    m_answered = true;
    // Deletion is only scheduled, so the emission below still comes from a live object; hiding
    // lets a choose() from code dismiss the panel too.
    deleteLater();
    if (isVisible())
        hide();
    Q_EMIT answered(folder);
}
