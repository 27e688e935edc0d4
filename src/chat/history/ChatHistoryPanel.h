#pragma once

#include "components/OverlayPanel.h"
#include "engine/AppStores.h"
#include "engine/ChatHistoryEntry.h"
#include "stores/Workspace.h"

#include <QDateTime>
#include <QList>

#include <functional>

class ChatHistoryList;
class ChatHistoryListModel;
class QLabel;
class QStackedWidget;

// The recent-chats panel: the workspace's saved chats, newest first, under Today, Yesterday and
// Earlier, or "Loading…" until the first listing lands and "No past chats yet." after one that found
// none. Every showing lists the chats again in the background while the previous list stays. The list
// paints only the rows on screen, so opening the panel costs the same for five chats or five hundred.
// Choosing a row only reports it; deleting drops it at once and lists again.
// The dates and the day split are taken from the clock when the list is built, never on a timer.
class ChatHistoryPanel final : public OverlayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryPanel)

public:
    using Clock = std::function<QDateTime()>;
    static constexpr int panelWidth = 380;
    static constexpr int panelHeight = 480;

    ChatHistoryPanel(const AppStores& stores, const Workspace& workspace,
                     std::function<void(const ChatHistoryEntry&)> onSelect, std::function<void()> onDismiss,
                     Clock now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    // Always 380 × 480, whatever the list holds.
    QSize sizeHint() const override { return {panelWidth, panelHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    void setWorkspace(const Workspace& workspace);
    void reloadHistory();
    void deleteEntry(const ChatHistoryEntry& entry);

    // What the body shows, for tests and screenshots.
    bool showsList() const;
    QString emptyText() const;
    QStringList sectionLabels() const;
    QList<ChatHistoryEntry> entries() const;
    ChatHistoryList* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    AppStores m_stores;
    Workspace m_workspace;
    std::function<void(const ChatHistoryEntry&)> m_onSelect;
    std::function<void()> m_onDismiss;
    Clock m_now;
    QStackedWidget* m_body;
    QLabel* m_empty;
    ChatHistoryListModel* m_model;
    ChatHistoryList* m_list;
};
