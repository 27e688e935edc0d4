/*
 * Builds the recent-chats panel: an upper-case header over a stacked body that switches between a
 * status label and the chat list, at a fixed size. rebuild reads the session manager's history for
 * the current workspace, groups it by local day from the injected clock and hands it to the model,
 * choosing which body widget is shown. It reruns when the manager reports changed history for this
 * workspace or, while that history is empty, a change in which workspaces have loaded. Showing the
 * panel, or switching workspace while it is visible, asks the manager to load the history again.
 * Deleting asks the manager to delete, then queues a fresh load.
 */
#include "chat/history/ChatHistoryPanel.h"

#include "chat/history/ChatHistoryGroups.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryListModel.h"
#include "engine/SessionManager.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Upper-cases the text itself, shows it as plain text in a demibold system font with 0.4 pixels of
// extra letter spacing.
QLabel* capsLabel(const QString& text, qreal pixelSize, AppPalette::ForegroundLevel level, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = UiFont::system(pixelSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(font);
    TextStyle::setForegroundLevel(label, level);
    return label;
}

} // namespace

ChatHistoryPanel::ChatHistoryPanel(const AppStores& stores, const Workspace& workspace,
                                   std::function<void(const ChatHistoryEntry&)> onSelect,
                                   std::function<void()> onDismiss, Clock now, QWidget* parent)
    : OverlayPanel(nullptr, parent), m_stores(stores), m_workspace(workspace),
      m_onSelect(std::move(onSelect)), m_onDismiss(std::move(onDismiss)), m_now(std::move(now))
{
    setObjectName(QStringLiteral("ChatHistoryPanel"));
    // Strong focus lets the panel hold the keyboard so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    content->setFixedSize(panelWidth, panelHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = capsLabel(tr("Recent chats"), 11, AppPalette::ForegroundLevel::secondary, content);
    header->setContentsMargins(14, 12, 14, 10);
    column->addWidget(header);

    m_body = new QStackedWidget(content);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(UiFont::system(12));
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setContentsMargins(14, 2, 14, 0);
    TextStyle::setForegroundLevel(m_empty, AppPalette::ForegroundLevel::secondary);
    m_body->addWidget(m_empty);

    m_model = new ChatHistoryListModel(this);
    // The select callback is checked for emptiness here, so a panel built without one ignores
    // choices; deletion always goes through deleteEntry.
    m_list = new ChatHistoryList(
        m_model,
        [this](const ChatHistoryEntry& e) {
            if (m_onSelect)
                m_onSelect(e);
        },
        [this](const ChatHistoryEntry& e) { deleteEntry(e); }, m_body);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    setContent(content);

    // The manager reports every workspace's changes; only this panel's workspace triggers a
    // rebuild.
    connect(m_stores.sessions, &SessionManager::historyChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            rebuild();
    });
    // The loaded set only decides between "Loading…" and "No past chats yet.".
    connect(m_stores.sessions, &SessionManager::loadedHistoryWorkspacesChanged, this, [this] {
        // With chats present the status label is hidden, so the loaded set cannot change what is
        // shown and the signal is ignored.
        if (m_stores.sessions->history(m_workspace.id).isEmpty())
            rebuild();
    });
    rebuild();
}

void ChatHistoryPanel::setWorkspace(const Workspace& workspace)
{
    // Compared before the assignment; the same id only stores the new workspace's details, without
    // rebuilding or loading.
    const bool changed = workspace.id != m_workspace.id;
    m_workspace = workspace;
    if (!changed)
        return;
    rebuild();
    // A hidden panel loads in showEvent instead, when it is next shown.
    if (isVisible())
        reloadHistory();
}

void ChatHistoryPanel::reloadHistory()
{
    // An empty id stands for no workspace, so nothing is asked to load.
    if (!m_workspace.id.isEmpty())
        m_stores.sessions->loadHistory(m_workspace);
}

void ChatHistoryPanel::deleteEntry(const ChatHistoryEntry& entry)
{
    SessionManager* sessions = m_stores.sessions;
    // Copied by value so the queued load still has the workspace if the panel switches workspace
    // or is destroyed first.
    const Workspace workspace = m_workspace;
    sessions->deleteHistoryEntry(entry.sessionID, workspace);
    // The listing again belongs to the manager, not the panel: it may finish after the panel closed.
    QTimer::singleShot(0, sessions, [sessions, workspace] { sessions->loadHistory(workspace); });
}

bool ChatHistoryPanel::showsList() const
{
    return m_body->currentWidget() == m_list;
}

QString ChatHistoryPanel::emptyText() const
{
    // While the list is shown there is no status text, even though the label keeps its last text.
    return showsList() ? QString() : m_empty->text();
}

QStringList ChatHistoryPanel::sectionLabels() const
{
    return m_model->sectionLabels();
}

QList<ChatHistoryEntry> ChatHistoryPanel::entries() const
{
    return m_model->entries();
}

void ChatHistoryPanel::rebuild()
{
    const QList<ChatHistoryEntry> entries = m_stores.sessions->history(m_workspace.id);
    // No early return: the model still gets the empty grouping so rows from a previous listing are
    // dropped.
    if (entries.isEmpty()) {
        const bool loaded = m_stores.sessions->loadedHistoryWorkspaces().contains(m_workspace.id);
        m_empty->setText(loaded ? tr("No past chats yet.") : tr("Loading…"));
        m_body->setCurrentWidget(m_empty);
    }

    // The dates and the day split are read from the clock once, as the list is built.
    const QDateTime now = m_now();
    // The day split uses the local calendar date of the clock's time, the same instant the
    // relative dates count from.
    m_model->setGroups(ChatHistoryGroups::group(entries, now.toLocalTime().date()), now);
    if (!entries.isEmpty())
        m_body->setCurrentWidget(m_list);
}

void ChatHistoryPanel::showEvent(QShowEvent* event)
{
    OverlayPanel::showEvent(event);
    // Every showing reloads; the rows already listed stay until the manager reports the new
    // history.
    reloadHistory();
}

void ChatHistoryPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed and reported, closing nothing itself; other keys go to the base panel.
    if (event->key() == Qt::Key_Escape) {
        if (m_onDismiss)
            m_onDismiss();
        event->accept();
        return;
    }
    OverlayPanel::keyPressEvent(event);
}
