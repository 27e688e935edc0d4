/*
 * Builds the view that the preview pane shows for one URL. lookAt classifies the path and stats it
 * to find any refusal text and the editable size cap. look runs lookAt through DiskLook::within,
 * which either answers now or later through a callback. A generation counter drops any late answer
 * that a newer look has superseded. takeLook rebuilds only when kind or fit changed and the edit
 * controller allows leaving. build tears down the old content, prepares the controller, and picks
 * an unavailable view, a plain text view, or the view for the kind. The media factories fall back
 * to an unavailable view when MediaViews::get gives nothing.
 */
#include "preview/Preview.h"

#include "components/FocusChain.h"
#include "files/TextFileIO.h"
#include "platform/AppSettings.h"
#include "platform/DiskLook.h"
#include "platform/RegularFile.h"
#include "platform/SettingsKeys.h"
#include "platform/StandardPath.h"
#include "preview/ContentUnavailableView.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewPlaceholder.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/TextPreview.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/FolderViewMode.h"
#include "preview/media/ImagePreview.h"
#include "preview/media/MediaViews.h"
#include "stores/AppNavigationStore.h"
#include "theme/MotionPreference.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QVBoxLayout>

Preview::Preview(const QUrl& url, const AppStores& stores, PreviewEditController& controller,
                 const ViewFlag& isPaneResizing, std::function<void()> activatePreview, QWidget* parent)
    : QWidget(parent), m_url(url), m_stores(stores), m_controller(controller),
      m_isPaneResizing(isPaneResizing), m_activatePreview(std::move(activatePreview))
{
    setObjectName(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With no prompt answer, m_kind stays FileKind::other and only the unavailable text is set, so
    // build shows the unavailable view until takeLook replaces it.
    if (const std::optional<Look> found = look()) {
        m_kind = found->kind;
        m_fit = found->fit;
    } else {
        // Shown as not answering until it answers (when it does, the view of its kind takes over).
        m_fit.unavailableText = DiskLook::notAnsweringText();
    }
    // build runs on both branches, so the pane always has content from construction on.
    build();
}

Preview::Look Preview::lookAt(const QUrl& url)
{
    Look look;
    look.kind = FileKinds::classify(url);
    // Folders skip the stat, so their fit stays empty: never unavailable and never capped.
    if (look.kind == FileKind::folder)
        return look;
    // Stat alone, which never blocks on what it finds; every open happens in the views, off the UI thread.
    const RegularFile::Status status = RegularFile::inspect(StandardPath::ofUrl(url));
    look.fit.unavailableText = RegularFile::unavailableText(status.refusal);
    // Only editable kinds are capped. For example, a text file one byte over
    // TextFileIO::editableLimit gets capped = true, and build then shows it read-only through
    // createTextPreview.
    look.fit.capped = FileKinds::isEditable(look.kind) && status.size > TextFileIO::editableLimit;
    return look;
}

std::optional<Preview::Look> Preview::look()
{
    // Each call bumps the counter, and the callback keeps its own copy. If look A gets 1 and look
    // B gets 2, A's late answer sees 1 != 2 and is dropped.
    const int generation = ++m_lookGeneration;
    return DiskLook::within<Look>(
        this, StandardPath::ofUrl(m_url), [url = m_url] { return lookAt(url); },
        [this, generation](const Look& late) {
            if (generation == m_lookGeneration)
                takeLook(late);
        });
}

void Preview::reclassify()
{
    // Without an answer the view stays as it is; the answer is taken when it comes.
    if (const std::optional<Look> found = look())
        takeLook(*found);
}

void Preview::takeLook(const Look& look)
{
    // Unsaved text is never dropped for a new view; the pane's guard deals with it first.
    if ((look.kind == m_kind && look.fit == m_fit) ||
        !m_controller.allows(PreviewEditController::Action::leave))
        return;
    const bool otherKind = look.kind != m_kind;
    m_kind = look.kind;
    m_fit = look.fit;
    build();
    // kindChanged fires only for a new kind; a fit change alone, such as a file that grew past the
    // cap, rebuilds without the signal.
    if (otherKind)
        Q_EMIT kindChanged();
}

void Preview::retire()
{
    // Only the editable text view is detached here; other view types get no call.
    if (auto* editable = qobject_cast<EditableTextFilePreview*>(m_content))
        editable->detach();
}

void Preview::retireAndDelete()
{
    retire();
    hide();
    auto* editable = qobject_cast<EditableTextFilePreview*>(m_content);
    if (!editable) {
        // When the content is not an editable text view, nothing is released first and the preview
        // is deleted on a later event-loop turn.
        deleteLater();
        return;
    }
    // The QPointer lets the release callback skip deleteLater if this preview was already
    // destroyed by the time the text is released.
    const QPointer<Preview> self(this);
    editable->releaseText([self] {
        if (self)
            self->deleteLater();
    });
}

void Preview::takeFocus()
{
    if (auto* folder = qobject_cast<FolderView*>(m_content)) {
        folder->takeFocus();
        return;
    }
    // The first widget from FocusChain::order takes focus; if the list is empty, the Preview
    // itself does.
    const QList<QWidget*> controls = FocusChain::order(this);
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void Preview::build()
{
    // A view made anew for a path whose kind changed keeps the keyboard in the pane.
    const QWidget* focused = QApplication::focusWidget();
    // hadFocus is true only when focus sits on the old content or inside it; with no old content
    // there is nothing to carry over.
    const bool hadFocus = m_content && focused && (focused == m_content || m_content->isAncestorOf(focused));
    // Focus is parked on this widget before the old content is deleted, so the keyboard stays
    // inside the pane while the new view is made.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (m_content) {
        retire();
        m_content->hide();
        m_content->deleteLater();
        // m_content is cleared right after retiring, so no later retire or takeFocus reaches the
        // widget that is waiting for deletion.
        m_content = nullptr;
    }
    // Prepared before the view exists, so a text view's first mirror of its state lands on a
    // controller that already belongs to this file.
    // A file no view may open, or text too large to edit, is never handed to the editor: nothing of it
    // can be written.
    const bool shownAsKind = !m_fit.unavailableText && !m_fit.capped;
    // editable is true only for a view shown as its kind whose kind is editable. For example, a
    // capped markdown file prepares with false, so the controller drops its document.
    m_controller.prepare(StandardPath::ofUrl(m_url), shownAsKind && FileKinds::isEditable(m_kind));
    if (m_fit.unavailableText)
        m_content = createUnavailableView(*m_fit.unavailableText);
    else if (m_fit.capped)
        m_content = createTextPreview();
    else
        m_content = createViewOfKind();
    layout()->addWidget(m_content);
    // Focus is handed on only if this widget still holds it after the new view is added.
    if (hadFocus && hasFocus())
        takeFocus();
}

QWidget* Preview::createViewOfKind()
{
    switch (m_kind) {
    case FileKind::folder:
        return createFolderView();
    case FileKind::markdown:
    case FileKind::code:
    case FileKind::text:
        return createEditableTextPreview();
    case FileKind::image:
        return createImagePreview();
    case FileKind::pdf:
        return createPdfPreview();
    case FileKind::video:
        return createVideoPreview();
    case FileKind::audio:
        return createAudioPreview();
    case FileKind::other:
        // FileKind::other leaves the switch and falls through to the plain text view below.
        break;
    }
    return createTextPreview();
}

QWidget* Preview::createUnavailableView(const QString& text)
{
    auto* view = new ContentUnavailableView(text, QStringLiteral("exclamationmark.triangle"),
                                            QFileInfo(StandardPath::ofUrl(m_url)).fileName(), this);
    view->setObjectName(QStringLiteral("PreviewUnavailable"));
    return view;
}

QWidget* Preview::createFolderView()
{
    const auto layoutFor = [](FolderViewMode mode) {
        // Any stored mode other than grid maps to the list layout.
        return mode == FolderViewMode::grid ? FolderView::Layout::grid : FolderView::Layout::list;
    };
    auto* view = new FolderView(m_url, m_stores, layoutFor(FolderViewModes::stored(*m_stores.settings)),
                                &m_isPaneResizing, this);
    // The connection's context is the view, so it ends when build replaces the view. The stored
    // setting is reread only when the folder-view-mode key changes.
    connect(m_stores.settings, &AppSettings::valueChanged, view, [this, view, layoutFor](const QString& key) {
        if (key == SettingsKeys::folderViewMode)
            view->setLayoutMode(layoutFor(FolderViewModes::stored(*m_stores.settings)));
    });
    return view;
}

QWidget* Preview::createEditableTextPreview()
{
    auto* view = new EditableTextFilePreview(m_url, m_kind, m_controller, *m_stores.workspaces,
                                             m_isPaneResizing, this);
    view->setRecoveryCopies(m_stores.recoveryCopies);
    return view;
}

QWidget* Preview::createImagePreview()
{
    return new ImagePreview(StandardPath::ofUrl(m_url), MotionPreference::isReduced(), this);
}

QWidget* Preview::createPdfPreview()
{
    MediaViews* views = MediaViews::get();
    if (!views)
        return createUnavailableView(QStringLiteral("Could not open PDF"));
    return views->createPdfPreview(StandardPath::ofUrl(m_url), MotionPreference::isReduced(), this);
}

QWidget* Preview::createVideoPreview()
{
    MediaViews* views = MediaViews::get();
    if (!views)
        return createUnavailableView(QStringLiteral("Could not play video"));
    QWidget* view = views->createVideoPreview(m_activatePreview, this);
    const QUrl file = QUrl::fromLocalFile(StandardPath::ofUrl(m_url));
    AppNavigationStore* navigation = m_stores.navigation;
    // isActive is evaluated on each call, and a missing navigation store counts as not active.
    const auto isActive = [navigation] {
        return navigation && navigation->activePane() == ActivePane::preview;
    };
    // The video view is configured once now and again on every active-pane change, always with the
    // same file URL.
    views->configureVideoPreview(view, file, isActive());
    if (navigation)
        connect(navigation, &AppNavigationStore::activePaneChanged, view,
                [views, view, file, isActive] { views->configureVideoPreview(view, file, isActive()); });
    return view;
}

QWidget* Preview::createAudioPreview()
{
    MediaViews* views = MediaViews::get();
    if (!views)
        return createUnavailableView(QStringLiteral("Could not play audio"));
    return views->createAudioPreview(QUrl::fromLocalFile(StandardPath::ofUrl(m_url)), m_activatePreview,
                                     this);
}

QWidget* Preview::createTextPreview()
{
    return new TextPreview(m_url, this);
}
