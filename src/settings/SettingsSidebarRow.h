#pragma once

#include "settings/SettingsTab.h"

#include <QAbstractButton>

// One tab of the settings sidebar: its symbol and title on a rounded selection fill when chosen.
class SettingsSidebarRow final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSidebarRow)

public:
    explicit SettingsSidebarRow(SettingsTab tab, QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    QSize sizeHint() const override;

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsTab m_tab;
};
