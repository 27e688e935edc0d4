#pragma once

#include <QWidget>

class QVBoxLayout;

// A group of settings rows stacked with no gap; the rows bring their own dividers. Rows can be
// replaced as a whole when what the group shows changes (the account state, the workspace list).
class SettingsRows final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsRows)

public:
    explicit SettingsRows(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Removes and deletes every row.
    void clear();
    // Removes every row from the group without deleting it, so rows can be put back in a new order.
    QList<QWidget*> takeAll();
    QList<QWidget*> rows() const;

private:
    QVBoxLayout* m_layout;
};
