#include "preview/Preview.h"

#include "platform/SettingsKeys.h"
#include "platform/StandardPath.h"
#include "preview/EditableTextFilePreview.h"
#include "preview/PreviewEditController.h"
#include "platform/AppSettings.h"
#include "preview/FolderView.h"
#include "preview/FolderViewMode.h"
#include "preview/ImagePreview.h"
#include "preview/PDFPreview.h"
#include "preview/PreviewPlaceholder.h"
#include "preview/TextPreview.h"
#include "preview/AudioPreview.h"
#include "preview/VideoPreview.h"
#include "stores/AppNavigationStore.h"

#include <QFileInfo>
#include <QLocale>
#include <QVBoxLayout>

Preview::Preview(const QUrl& url, const AppStores& stores, PreviewEditController& controller,
                 const ViewFlag& isPaneResizing, std::function<void()> activatePreview, QWidget* parent)
    : QWidget(parent), m_url(url), m_stores(stores), m_controller(controller), m_isPaneResizing(isPaneResizing),
      m_activatePreview(std::move(activatePreview)), m_kind(FileKinds::classify(url))
{
    setObjectName(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build();
}

void Preview::reclassify()
{
    const FileKind kind = FileKinds::classify(m_url);
    // Unsaved text is never dropped for a new view; the pane's guard deals with it first.
    if (kind == m_kind || m_controller.isDirty())
        return;
    m_kind = kind;
    build();
}

void Preview::retire()
{
    if (auto* editable = qobject_cast<EditableTextFilePreview*>(m_content))
        editable->detach();
}

void Preview::build()
{
    if (m_content) {
        retire();
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    // Prepared before the view exists, so a text view's first mirror of its state lands on a
    // controller that already belongs to this file.
    m_controller.prepare(StandardPath::ofUrl(m_url), FileKinds::isEditable(m_kind));
    switch (m_kind) {
    case FileKind::folder:
        m_content = createFolderView();
        break;
    case FileKind::markdown:
    case FileKind::code:
    case FileKind::text:
        m_content = createEditableTextPreview();
        break;
    case FileKind::image:
        m_content = createImagePreview();
        break;
    case FileKind::pdf:
        m_content = createPdfPreview();
        break;
    case FileKind::video:
        m_content = createVideoPreview();
        break;
    case FileKind::audio:
        m_content = createAudioPreview();
        break;
    case FileKind::other:
        m_content = createTextPreview();
        break;
    }
    layout()->addWidget(m_content);
}

QWidget* Preview::createFolderView()
{
    const auto layoutFor = [](FolderViewMode mode) {
        return mode == FolderViewMode::grid ? FolderView::Layout::grid : FolderView::Layout::list;
    };
    auto* view = new FolderView(m_url, m_stores, layoutFor(FolderViewModes::stored(*m_stores.settings)),
                                &m_isPaneResizing, this);
    connect(m_stores.settings, &AppSettings::valueChanged, view, [this, view, layoutFor](const QString& key) {
        if (key == SettingsKeys::folderViewMode)
            view->setLayoutMode(layoutFor(FolderViewModes::stored(*m_stores.settings)));
    });
    return view;
}

QWidget* Preview::createEditableTextPreview()
{
    return new EditableTextFilePreview(m_url, m_kind, m_controller, *m_stores.workspaces, m_isPaneResizing, this);
}

QWidget* Preview::createImagePreview()
{
    return new ImagePreview(StandardPath::ofUrl(m_url), false, this);
}

QWidget* Preview::createPdfPreview()
{
    return new PDFPreview(StandardPath::ofUrl(m_url), false, this);
}

QWidget* Preview::createVideoPreview()
{
    auto* view = new VideoPreview(m_activatePreview, this);
    const QUrl file = QUrl::fromLocalFile(StandardPath::ofUrl(m_url));
    AppNavigationStore* navigation = m_stores.navigation;
    const auto isActive = [navigation] { return navigation && navigation->activePane() == ActivePane::preview; };
    view->configure(file, isActive());
    if (navigation)
        connect(navigation, &AppNavigationStore::activePaneChanged, view,
                [view, file, isActive] { view->configure(file, isActive()); });
    return view;
}

QWidget* Preview::createAudioPreview()
{
    return new AudioPreview(QUrl::fromLocalFile(StandardPath::ofUrl(m_url)), m_activatePreview, this);
}

QWidget* Preview::createTextPreview()
{
    return new TextPreview(m_url, this);
}
