#pragma once

#include <QAbstractButton>

// The tab's "xmark": 14 × 14, tertiary, no chrome; hidden by opacity only so the title never shifts.
class ChatTabCloseButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTabCloseButton)

public:
    explicit ChatTabCloseButton(QWidget* parent = nullptr);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shown = false;
};
