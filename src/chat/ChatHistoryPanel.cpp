/*
 * Shows the current workspace's saved chats as a card of rows grouped by date, with a text label
 * in place of the list while there are none. The panel reads the history from the session manager
 * and rebuilds whenever the manager reports a history change for this workspace or a change in
 * which workspaces have loaded. Showing the panel, or switching workspace while it is shown, asks
 * the manager to load the history again. Rows are reused across rebuilds by session id, so only
 * the section headers are made anew each time. Choosing a row calls the select callback, deleting
 * one goes through the manager and reloads, and Escape calls the dismiss callback.
 */
#include "chat/ChatHistoryPanel.h"

#include "chat/ChatHistoryGroups.h"
#include "chat/ChatHistoryRow.h"
#include "chat/RelativeDateText.h"
#include "engine/SessionManager.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds a plain-text, upper-cased, semibold label with 0.4 px of extra letter spacing; both the
// panel header and each section header use it.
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
    : OverlayPanel(nullptr, parent), m_stores(stores), m_workspace(workspace), m_onSelect(std::move(onSelect)),
      m_onDismiss(std::move(onDismiss)), m_now(std::move(now))
{
    setObjectName(QStringLiteral("ChatHistoryPanel"));
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    // The content has a fixed size, so the list scrolls inside it rather than growing the card.
    content->setFixedSize(panelWidth, panelHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = capsLabel(tr("Recent chats"), 11, AppPalette::ForegroundLevel::secondary, content);
    header->setContentsMargins(14, 12, 14, 10);
    column->addWidget(header);

    // The body stacks the empty label and the scroll list, and rebuild() picks which of the two
    // shows.
    m_body = new QStackedWidget(content);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(UiFont::system(12));
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setContentsMargins(14, 2, 14, 0);
    TextStyle::setForegroundLevel(m_empty, AppPalette::ForegroundLevel::secondary);
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* listWidget = new QWidget;
    listWidget->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(0, 0, 0, 8);
    m_list->setSpacing(0);
    // The stretch keeps the rows packed at the top; rebuild() removes it and adds it back after
    // the last row.
    m_list->addStretch(1);
    m_scroll->setWidget(listWidget);
    // The scroll area fills what it is given with the window colour; the panel's card shows instead.
    listWidget->setAutoFillBackground(false);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);
    setContent(content);

    // The id is compared when the signal arrives, so a later setWorkspace() changes which
    // workspace's history triggers a rebuild.
    connect(m_stores.sessions, &SessionManager::historyChanged, this, [this](const QString& id) {
        if (id == m_workspace.id)
            rebuild();
    });
    // The empty text depends on whether this workspace has loaded, so a change to the loaded set
    // rebuilds as well.
    connect(m_stores.sessions, &SessionManager::loadedHistoryWorkspacesChanged, this, &ChatHistoryPanel::rebuild);
    // Built once here, so the panel shows "Loading…" or the known history before it is first
    // shown.
    rebuild();
}

void ChatHistoryPanel::setWorkspace(const Workspace& workspace)
{
    // The workspace is always stored, but only a different id rebuilds, and a reload happens only
    // while visible; a hidden panel reloads on its next show.
    const bool changed = workspace.id != m_workspace.id;
    m_workspace = workspace;
    if (!changed)
        return;
    rebuild();
    if (isVisible())
        reloadHistory();
}

void ChatHistoryPanel::reloadHistory()
{
    // Without a workspace id there is nothing to load.
    if (!m_workspace.id.isEmpty())
        m_stores.sessions->loadHistory(m_workspace);
}

void ChatHistoryPanel::deleteEntry(const ChatHistoryEntry& entry)
{
    SessionManager* sessions = m_stores.sessions;
    // A copy of the workspace, so the queued reload does not read the panel's members.
    const Workspace workspace = m_workspace;
    sessions->deleteHistoryEntry(entry.sessionID, workspace);
    // The listing again belongs to the manager, not the panel: it may finish after the panel closed.
    QTimer::singleShot(0, sessions, [sessions, workspace] { sessions->loadHistory(workspace); });
}

bool ChatHistoryPanel::showsList() const
{
    return m_body->currentWidget() == m_scroll;
}

QString ChatHistoryPanel::emptyText() const
{
    // Empty while the list shows, so a caller gets the label's text only when the label is what is
    // on screen.
    return showsList() ? QString() : m_empty->text();
}

QStringList ChatHistoryPanel::sectionLabels() const
{
    QStringList labels;
    for (QLabel* label : m_sections)
        labels << label->text();
    return labels;
}

void ChatHistoryPanel::rebuild()
{
    const QList<ChatHistoryEntry> entries = m_stores.sessions->history(m_workspace.id);
    // With no entries the label reads "Loading…" until the manager lists this workspace as loaded,
    // then "No past chats yet."; the rest still runs so that old rows and headers are removed.
    if (entries.isEmpty()) {
        const bool loaded = m_stores.sessions->loadedHistoryWorkspaces().contains(m_workspace.id);
        m_empty->setText(loaded ? tr("No past chats yet.") : tr("Loading…"));
        m_body->setCurrentWidget(m_empty);
    }

    const QDateTime now = m_now();
    // Sections are computed against today's local date, and each row's relative date uses the same
    // moment, so the two always agree.
    const QList<ChatHistoryGroup> groups = ChatHistoryGroups::group(entries, now.toLocalTime().date());
    // Section headers are few and cheap; rows are kept by session id and only given their new entry.
    for (QLabel* section : std::as_const(m_sections))
        section->deleteLater();
    m_sections.clear();
    // Removing every layout item also drops the trailing stretch; deleting a widget's layout item
    // leaves the widget itself, which m_rows still holds.
    while (m_list->count() > 0)
        delete m_list->takeAt(0);
    QHash<QString, ChatHistoryRow*> kept;
    QList<ChatHistoryRow*> order;
    QWidget* listWidget = m_scroll->widget();
    for (const ChatHistoryGroup& group : groups) {
        QLabel* section = capsLabel(group.label, 10, AppPalette::ForegroundLevel::tertiary, listWidget);
        section->setContentsMargins(14, 8, 14, 4);
        m_sections.append(section);
        m_list->addWidget(section);
        for (const ChatHistoryEntry& entry : group.entries) {
            // take() removes the row from m_rows, so whatever is left there after the loop matches
            // no current entry.
            ChatHistoryRow* row = m_rows.take(entry.sessionID);
            // A new row's select goes to m_onSelect and its delete goes to deleteEntry().
            if (!row)
                row = new ChatHistoryRow([this](const ChatHistoryEntry& e) { if (m_onSelect) m_onSelect(e); },
                                         [this](const ChatHistoryEntry& e) { deleteEntry(e); }, listWidget);
            row->setEntry(entry, RelativeDateText::formatShort(entry.modifiedAt, now));
            kept.insert(entry.sessionID, row);
            order.append(row);
            m_list->addWidget(row);
            // A row made after the list is already visible stays hidden until it is shown.
            row->show();
        }
    }
    m_list->addStretch(1);
    // A row may be the one whose menu is deleting it: it goes once that is over.
    for (ChatHistoryRow* gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    // m_rows holds the kept rows by session id and m_order holds the same rows in the order they
    // are laid out.
    m_rows = kept;
    m_order = order;
    // The list is switched in only after it has been filled.
    if (!entries.isEmpty())
        m_body->setCurrentWidget(m_scroll);
}

void ChatHistoryPanel::showEvent(QShowEvent* event)
{
    OverlayPanel::showEvent(event);
    // Each show asks the manager for a new listing; the rebuild then follows from the manager's
    // signals.
    reloadHistory();
}

void ChatHistoryPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed even without a dismiss callback, so it never reaches the overlay's own
    // key handling.
    if (event->key() == Qt::Key_Escape) {
        if (m_onDismiss)
            m_onDismiss();
        event->accept();
        return;
    }
    OverlayPanel::keyPressEvent(event);
}
