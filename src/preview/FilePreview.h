#pragma once

#include "stores/AppStores.h"
#include "components/KavriCommandContexts.h"

#include <QWidget>

class EngineStatusBadge;
class QLabel;
class ViewFlag;

// The preview pane. For now a stand-in for the real preview: it names the selected file or folder and
// carries the status bar with the engine badge. It publishes a command context that offers no edit
// mode and reports no unsaved changes, so the menus and the window's close guard already work with it.
class FilePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilePreview)

public:
    // `stores.navigation` holds the selection and the active pane this pane reads and writes.
    FilePreview(const AppStores& stores, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);

    // The context the menus read while this pane is shown.
    KavriPreviewCommandContext commandContext() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    EngineStatusBadge* statusBadge() const { return m_badge; }

Q_SIGNALS:
    // The published context may have changed.
    void commandContextChanged();

private:
    void refresh();

    AppStores m_stores;
    QLabel* m_title;
    QLabel* m_detail;
    EngineStatusBadge* m_badge;
};
