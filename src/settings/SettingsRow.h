#pragma once

#include <QWidget>

class QLabel;

// One row of a settings group: a title over a wrapping subtitle, a control at the right kept centred
// against them, and a divider below (the last row of a group included).
class SettingsRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsRow)

public:
    // `trailing` may be null (an empty control); the row takes ownership of it.
    SettingsRow(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* trailing() const { return m_trailing; }
    QWidget* divider() const { return m_divider; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_trailing;
    QWidget* m_divider;
};
