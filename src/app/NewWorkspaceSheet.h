#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class ElidedTextLabel;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet in which the user creates a new, empty workspace folder: a name, a parent folder chosen in
// a folder panel, and the full path of the folder that will be made. "Create" hands the trimmed name
// and the parent to `onCreate`, which creates the workspace and returns a message when it could not;
// the message stays under the form until the next attempt. The sheet never touches a store itself.
class NewWorkspaceSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewWorkspaceSheet)

public:
    // Returns nothing on success (the caller closes the sheet), else the message to show.
    using CreateHandler = std::function<std::optional<QString>(const QString& name, const QUrl& parent)>;
    // Asks the user for a folder, starting in `start` (empty: the panel's own default); nothing when
    // the user cancels.
    using FolderChooser = std::function<std::optional<QUrl>(const QUrl& start)>;

    NewWorkspaceSheet(CreateHandler onCreate, std::function<void()> onCancel, const QString& initialName,
                      const QUrl& parentDirectory, QWidget* parent = nullptr);

    QString name() const;
    QUrl parentDirectory() const { return m_parentDirectory; }
    void setParentDirectory(const QUrl& folder);
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Replaces the system folder panel (tools and tests).
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

    // Runs the folder chooser and takes its answer as the new parent folder.
    void chooseFolder();
    // The "Create" button.
    void create();

    // "~" for the home folder, "~/rest" inside it, the path itself elsewhere.
    static QString displayPath(const QUrl& folder);
    // The folder that "Create" would make: the parent with the trimmed name (or "Untitled") appended.
    static QUrl targetFolder(const QUrl& parent, const QString& name);
    // The folder itself when it exists, else its nearest existing ancestor; nothing when none exists.
    static std::optional<QUrl> nearestExistingFolder(const QUrl& folder);

    QLineEdit* nameField() const { return m_nameField; }
    QPushButton* createButton() const { return m_createButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QString locationText() const;
    QString targetText() const;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    static std::optional<QUrl> runFolderPanel(QWidget* parent, const QUrl& start);

    CreateHandler m_onCreate;
    std::function<void()> m_onCancel;
    FolderChooser m_chooser;
    QUrl m_parentDirectory;
    std::optional<QString> m_errorMessage;

    QLineEdit* m_nameField;
    ElidedTextLabel* m_locationLabel;
    ElidedTextLabel* m_targetLabel;
    QLabel* m_errorLabel;
    QPushButton* m_chooseButton;
    QPushButton* m_cancelButton;
    QPushButton* m_createButton;
};
