/*
 * Builds the new-workspace dialog and keeps its derived text in step with two inputs, the name
 * field and the parent folder. Every change to either goes through refresh, which recomputes the
 * location line, the target path, whether Create is enabled, and the error line from the stored
 * message. Create clears any earlier message, passes the trimmed name and parent to the create
 * handler, and shows whatever message comes back. Choose starts the folder chooser in the nearest
 * existing ancestor of the current parent, so it still opens sensibly when that parent has been
 * removed.
 */
#include "app/NewWorkspaceSheet.h"

#include "components/ElidedTextLabel.h"
#include "platform/StandardPath.h"
#include "theme/AppPalette.h"
#include "theme/FieldStyle.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* formLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(UiFont::system(12, QFont::DemiBold));
    TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
    return label;
}

} // namespace

NewWorkspaceSheet::NewWorkspaceSheet(CreateHandler onCreate, std::function<void()> onCancel,
                                     const QString& initialName, const QUrl& parentDirectory, QWidget* parent)
    : QDialog(parent), m_onCreate(std::move(onCreate)), m_onCancel(std::move(onCancel)),
      m_parentDirectory(parentDirectory), m_nameField(new QLineEdit(initialName, this)),
      m_locationLabel(new ElidedTextLabel(1, this)), m_targetLabel(new ElidedTextLabel(2, this)),
      m_errorLabel(new QLabel(this)), m_chooseButton(new QPushButton(QStringLiteral("Choose..."), this)),
      m_cancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      m_createButton(new QPushButton(QStringLiteral("Create"), this))
{
    setObjectName(QStringLiteral("NewWorkspaceSheet"));
    setWindowTitle(QStringLiteral("New Workspace"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("New Workspace"), this);
    title->setFont(UiFont::system(20, QFont::DemiBold));
    auto* subtitle = new QLabel(QStringLiteral("Create an empty folder and add it to Kavri."), this);
    subtitle->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(subtitle, AppPalette::ForegroundLevel::secondary);
    header->addWidget(title);
    header->addWidget(subtitle);
    root->addLayout(header);

    auto* form = new QVBoxLayout;
    form->setSpacing(14);

    auto* nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(6);
    nameGroup->addWidget(formLabel(QStringLiteral("Name"), this));
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Workspace name"));
    // Qt does not tell a screen reader the placeholder: the field would have no name.
    m_nameField->setAccessibleName(m_nameField->placeholderText());
    m_nameField->setFixedHeight(34);
    m_nameField->setFont(UiFont::system(13));
    FieldStyle::install(m_nameField);
    nameGroup->addWidget(m_nameField);
    form->addLayout(nameGroup);

    auto* locationGroup = new QVBoxLayout;
    locationGroup->setSpacing(6);
    locationGroup->addWidget(formLabel(QStringLiteral("Location"), this));
    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    auto* locationBox = new QFrame(this);
    locationBox->setObjectName(QStringLiteral("locationField"));
    locationBox->setFixedHeight(34);
    FieldStyle::install(locationBox, false);
    auto* locationBoxLayout = new QHBoxLayout(locationBox);
    locationBoxLayout->setContentsMargins(10, 0, 10, 0);
    m_locationLabel->setFont(UiFont::system(13));
    locationBoxLayout->addWidget(m_locationLabel);
    locationRow->addWidget(locationBox, 1);
    // Neither Choose nor Cancel may become the default button, so Enter in the name field always
    // reaches Create, the only default one.
    m_chooseButton->setAutoDefault(false);
    locationRow->addWidget(m_chooseButton);
    locationGroup->addLayout(locationRow);
    form->addLayout(locationGroup);

    auto* targetGroup = new QVBoxLayout;
    targetGroup->setSpacing(4);
    targetGroup->addWidget(formLabel(QStringLiteral("Workspace folder"), this));
    m_targetLabel->setFont(UiFont::monospaced(12));
    TextStyle::setForegroundLevel(m_targetLabel, AppPalette::ForegroundLevel::secondary);
    targetGroup->addWidget(m_targetLabel);
    form->addLayout(targetGroup);
    root->addLayout(form);

    m_errorLabel->setObjectName(QStringLiteral("errorLine"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(UiFont::system(11));
    // Plain text, so a message from the create handler that contains markup is shown literally.
    m_errorLabel->setTextFormat(Qt::PlainText);
    TextStyle::setColor(m_errorLabel, AppPalette::destructive());
    m_errorLabel->hide();
    root->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton->setAutoDefault(false);
    m_createButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_createButton);
    root->addLayout(buttons);

    connect(m_nameField, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_chooseButton, &QPushButton::clicked, this, &NewWorkspaceSheet::chooseFolder);
    connect(m_cancelButton, &QPushButton::clicked, this, &NewWorkspaceSheet::reject);
    connect(m_createButton, &QPushButton::clicked, this, &NewWorkspaceSheet::create);

    // The system folder panel is the default chooser; setFolderChooser can replace it at any later
    // time.
    m_chooser = [this](const QUrl& start) { return runFolderPanel(this, start); };
    m_nameField->setFocus();
    // Fills the location and target lines for the initial name and parent; with no message yet,
    // the error line stays hidden.
    refresh();
}

QString NewWorkspaceSheet::name() const
{
    return m_nameField->text();
}

void NewWorkspaceSheet::setParentDirectory(const QUrl& folder)
{
    m_parentDirectory = folder;
    refresh();
}

QString NewWorkspaceSheet::locationText() const
{
    return m_locationLabel->text();
}

QString NewWorkspaceSheet::targetText() const
{
    return m_targetLabel->text();
}

void NewWorkspaceSheet::refresh()
{
    m_locationLabel->setText(displayPath(m_parentDirectory));
    m_targetLabel->setText(displayPath(targetFolder(m_parentDirectory, name())));
    // A name of only spaces trims to empty and disables Create, while the target line still shows
    // the parent with "Untitled" appended.
    m_createButton->setEnabled(!name().trimmed().isEmpty());
    // Visibility follows has_value, not the text, so an empty message still shows the error line.
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
}

void NewWorkspaceSheet::chooseFolder()
{
    // With no existing ancestor, an empty URL is passed, which leaves the panel at its own
    // default.
    const std::optional<QUrl> start = nearestExistingFolder(m_parentDirectory);
    const std::optional<QUrl> chosen = m_chooser(start.value_or(QUrl()));
    // A cancelled, invalid or empty answer leaves the parent as it was; an accepted one is
    // standardized before it replaces the parent.
    if (chosen && chosen->isValid() && !chosen->isEmpty())
        setParentDirectory(StandardPath::standardizedUrl(*chosen));
}

void NewWorkspaceSheet::create()
{
    // create() is public, so this also stops a direct call while the name is blank.
    if (!m_createButton->isEnabled())
        return;
    // The old message is cleared before the handler runs, so a success leaves no stale error
    // behind; on success the sheet stays open and closing it is the caller's job.
    m_errorMessage.reset();
    refresh();
    const std::optional<QString> message = m_onCreate(name().trimmed(), m_parentDirectory);
    if (!message)
        return;
    m_errorMessage = *message;
    refresh();
    // Focus goes back to the name, the field the user is most likely to change after a failure.
    m_nameField->setFocus();
}

void NewWorkspaceSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
    // Escape and the window's close also come through this virtual override, so onCancel runs for
    // every dismissal that rejects the dialog, not only the Cancel button.
    QDialog::reject();
}

void NewWorkspaceSheet::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // A hairline edge keeps the sheet apart from the window behind it, with or without a frame
    // from the window manager.
    QPainter p(this);
    p.setPen(AppPalette::border().resolve(this));
    // Shrinking by one pixel keeps the right and bottom lines inside the widget; drawn on rect()
    // itself, they would fall just outside it.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void NewWorkspaceSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_nameField->setFocus();
    // The window manager may hand the focus around while the sheet appears; ask again once it has.
    QTimer::singleShot(0, m_nameField, [field = m_nameField] { field->setFocus(); });
}

QString NewWorkspaceSheet::displayPath(const QUrl& folder)
{
    return StandardPath::displayPath(folder);
}

QUrl NewWorkspaceSheet::targetFolder(const QUrl& parent, const QString& name)
{
    const QString trimmed = name.trimmed();
    const QString component = trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
    // For a parent whose path is /home/a/Work and the name " Notes ", the path built is
    // /home/a/Work/Notes, which is then standardized.
    return StandardPath::standardizedUrl(
        QUrl::fromLocalFile(StandardPath::ofUrl(parent) + QLatin1Char('/') + component));
}

std::optional<QUrl> NewWorkspaceSheet::nearestExistingFolder(const QUrl& folder)
{
    QString path = StandardPath::ofUrl(folder);
    // An empty path has no ancestors to try.
    if (path.isEmpty())
        return std::nullopt;
    // Climbs one level at a time. For /home/a/Work/New/Deep where only /home/a exists, it tries
    // Deep, then New, then Work, and stops at /home/a.
    while (!QFileInfo(path).isDir()) {
        const QString parent = StandardPath::standardized(path + QStringLiteral("/.."));
        // The path stopped changing, so there is no higher folder left and none of them exists.
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> NewWorkspaceSheet::runFolderPanel(QWidget* parent, const QUrl& start)
{
    QFileDialog dialog(parent, QStringLiteral("Choose where new workspaces should be created"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    // An invalid or empty start keeps the dialog's own starting directory.
    if (start.isValid() && !start.isEmpty())
        dialog.setDirectoryUrl(start);
    // A cancelled dialog, or one accepted with no selection, gives nothing; otherwise the first
    // selected URL is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().constFirst();
}
