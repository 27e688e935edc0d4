#pragma once

#include "engine/AppStores.h"
#include "files/FileKind.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class PreviewEditController;
class ViewFlag;

// The content of the preview pane for one selected path: it classifies the path and owns the one view
// that shows that kind. The pane makes a new one for every newly selected standardized path, so each
// file starts with fresh view state; on creation it prepares the edit controller for the file.
//
// One factory per kind (createFolderView, createImagePreview, ...) is the seam where each kind's own
// view plugs in; the kinds whose views are still to come show a placeholder.
class Preview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Preview)

public:
    // `url` as the selection holds it (not standardized).
    Preview(const QUrl& url, const AppStores& stores, PreviewEditController& controller,
            const ViewFlag& isPaneResizing, std::function<void()> activatePreview, QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    FileKind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }

    // Classifies the path again and makes a new view only when the kind changed (a file replaced by a
    // folder of the same name); the view of an unchanged kind keeps its state.
    void reclassify();
    // The pane is done with this preview: its view stops acting on the shared edit controller.
    void retire();
    // Retires, hides and deletes this preview once its view has let go of what it holds, a slice per
    // turn (a long text), or on the next turn.
    void retireAndDelete();
    // Gives the keyboard to the view: a folder's list, else the view's first control.
    void takeFocus();

    // The line shown in place of a file no view may open ("Not a regular file", "Broken link", ...).
    std::optional<QString> unavailableText() const { return m_fit.unavailableText; }

Q_SIGNALS:
    // A look that answered late made a view of another kind.
    void kindChanged();

private:
    // What the file at the path allows, beyond its kind.
    struct Fit
    {
        std::optional<QString> unavailableText;
        bool capped = false;
        friend bool operator==(const Fit&, const Fit&) = default;
    };
    // The path's kind and fit, as a worker found them.
    struct Look
    {
        FileKind kind = FileKind::other;
        Fit fit;
    };

    // Stat alone, on any thread.
    static Look lookAt(const QUrl& url);
    // Looks at the path on its mount's lane, waiting a short while for the answer; a late one is taken
    // when it comes, unless a newer look was asked for meanwhile.
    std::optional<Look> look();
    void takeLook(const Look& look);
    void build();
    QWidget* createViewOfKind();
    QWidget* createUnavailableView(const QString& text);
    QWidget* createFolderView();
    QWidget* createEditableTextPreview();
    QWidget* createImagePreview();
    QWidget* createPdfPreview();
    QWidget* createVideoPreview();
    QWidget* createAudioPreview();
    QWidget* createTextPreview();

    QUrl m_url;
    AppStores m_stores;
    PreviewEditController& m_controller;
    const ViewFlag& m_isPaneResizing;
    std::function<void()> m_activatePreview;
    FileKind m_kind = FileKind::other;
    Fit m_fit;
    int m_lookGeneration = 0;
    QWidget* m_content = nullptr;
};
