#pragma once

#include "engine/AppStores.h"
#include "settings/SettingsSidebar.h"
#include "settings/SettingsTab.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SettingsSection;

// The settings screen, shown inside the main window in place of the panes: a sidebar with the two
// tabs and a centred column with the selected tab's sections. Every opening starts on the first tab
// (the window builds the screen anew each time). It owns no store; what it changes goes through them.
class SettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    SettingsView(SettingsBack back, const AppStores& stores, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsTab selectedTab() const { return m_selectedTab; }
    void selectTab(SettingsTab tab);
    // Where links go; the desktop's browser unless a test says otherwise.
    void setURLOpener(UrlOpener opener) { m_openURL = std::move(opener); }

    SettingsSidebar* sidebar() const { return m_sidebar; }
    // "Back to app", present only when going back is offered.
    QPushButton* backButton() const;
    QLabel* headerTitle() const { return m_title; }
    QLabel* headerDescription() const { return m_description; }
    QList<SettingsSection*> sections() const;

Q_SIGNALS:
    // "Back to app" or Escape; only when going back is offered.
    void backRequested();

private:
    void buildBody();
    void openURL(const QUrl& url);

    AppStores m_stores;
    UrlOpener m_openURL;
    SettingsTab m_selectedTab = SettingsTab::settings;

    SettingsSidebar* m_sidebar;
    QLabel* m_title;
    QLabel* m_description;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};
