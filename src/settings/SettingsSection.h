#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A titled group of the settings screen. Its body is one or more row groups (SettingsRows), stacked
// with the spacing the section asks for.
class SettingsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSection)

public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Appends `widget` to the body; `spacingBefore` above it (ignored for the first).
    void addContent(QWidget* widget, int spacingBefore = 0);

private:
    QLabel* m_title;
    QVBoxLayout* m_body;
};
