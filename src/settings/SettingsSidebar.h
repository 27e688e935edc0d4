#pragma once

#include "settings/SettingsTab.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;
class SettingsSidebarRow;

// Whether the settings screen has somewhere to go back to.
enum class SettingsBack
{
    offered,
    none,
};

// The settings screen's left column: "Back to app" (or the app's name when there is nowhere to go
// back to), one row per tab, and the version at the bottom.
class SettingsSidebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSidebar)

public:
    explicit SettingsSidebar(SettingsBack back, QWidget* parent = nullptr);

    void setSelection(SettingsTab tab);
    SettingsSidebarRow* row(SettingsTab tab) const;
    QPushButton* backButton() const { return m_back; }
    QLabel* versionLabel() const { return m_version; }

    // "Kavri <version> (<build>)", with "?" for a value the build did not record.
    static QString versionLabel(const QString& shortVersion, const QString& build);

Q_SIGNALS:
    void selectionChosen(SettingsTab tab);
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_back = nullptr;
    QButtonGroup* m_group;
    QList<SettingsSidebarRow*> m_rows;
    QLabel* m_version;
};
