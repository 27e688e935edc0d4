#include "preview/FilePreview.h"

#include "theme/AppPalette.h"
#include "components/EngineStatusBadge.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "engine/SidecarController.h"
#include "platform/StandardPath.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

FilePreview::FilePreview(const AppStores& stores, const ViewFlag&, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_title(new QLabel(this)), m_detail(new QLabel(this)),
      m_badge(new EngineStatusBadge(this))
{
    setObjectName(QStringLiteral("FilePreview"));
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 20);
    body->setSpacing(8);
    m_title->setFont(UiFont::system(15, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_detail->setFont(UiFont::system(12));
    m_detail->setTextFormat(Qt::PlainText);
    TextStyle::setForegroundLevel(m_detail, AppPalette::ForegroundLevel::secondary);
    m_detail->setWordWrap(true);
    body->addWidget(m_title);
    body->addWidget(m_detail);
    body->addStretch(1);
    root->addLayout(body, 1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    rule->setForegroundRole(QPalette::Mid);
    root->addWidget(rule);
    auto* statusBar = new QHBoxLayout;
    statusBar->setContentsMargins(12, 6, 12, 6);
    statusBar->addStretch(1);
    statusBar->addWidget(m_badge);
    root->addLayout(statusBar);

    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this, &FilePreview::refresh);
    connect(m_stores.workspaces, &WorkspaceStore::refreshVersionChanged, this, &FilePreview::refresh);
    connect(m_stores.sidecar, &SidecarController::stateChanged, this,
            [this] { m_badge->setState(m_stores.sidecar->state()); });
    m_badge->setState(m_stores.sidecar->state());
    refresh();
}

KavriPreviewCommandContext FilePreview::commandContext() const
{
    // Nothing here is editable yet: no edit mode, nothing to save, so closing never asks.
    return KavriPreviewCommandContext{[] {}, [] {}, false, false, false};
}

void FilePreview::refresh()
{
    const OptionalWorkspaceNode& selection = m_stores.navigation->selection();
    if (!selection) {
        m_title->setText(QStringLiteral("Nothing selected"));
        m_detail->setText(QStringLiteral("Choose a file in the sidebar to see it here."));
        return;
    }
    const QFileInfo info(StandardPath::ofUrl(selection->url));
    m_title->setText(info.fileName().isEmpty() ? info.filePath() : info.fileName());
    QString kind;
    if (info.isDir()) {
        const qsizetype entries =
            QDir(info.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
        kind = QStringLiteral("Folder, %1 %2").arg(entries).arg(entries == 1 ? "item" : "items");
    } else if (info.exists()) {
        kind = QStringLiteral("File, %1").arg(QLocale().formattedDataSize(info.size()));
    } else {
        kind = QStringLiteral("Not found");
    }
    m_detail->setText(StandardPath::displayPath(selection->url) + QStringLiteral("\n") + kind +
                      QStringLiteral("\n\nThe file preview and editor appear here in a later version."));
}
