#pragma once

#include <QAbstractButton>

// One of the welcome screen's two large buttons, 178 × 40: the primary one filled with the primary
// colour (slightly dimmed under the pointer), the other on the input colour with a border that turns
// to the accent colour under the pointer.
class WelcomeActionButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeActionButton)

public:
    static constexpr int buttonWidth = 178;
    static constexpr int buttonHeight = 40;
    static constexpr qreal cornerRadius = 7;

    WelcomeActionButton(const QString& title, const QString& symbolName, bool isPrimary, QWidget* parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    bool isHovering() const { return m_isHovering; }
    // The fill for the current role and hover state.
    QColor fillColor() const;

    QSize sizeHint() const override { return QSize(buttonWidth, buttonHeight); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbolName;
    bool m_isPrimary;
    bool m_isHovering = false;
};
