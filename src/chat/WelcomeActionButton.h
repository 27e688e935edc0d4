#pragma once

#include "components/HoverButton.h"

// One of the welcome screen's two large buttons, 178 × 40: the primary one filled with the primary
// colour (slightly dimmed under the pointer), the other on the input colour with a border that turns
// to the accent colour under the pointer.
class WelcomeActionButton final : public HoverButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeActionButton)

public:
    static constexpr int buttonWidth = 178;
    static constexpr int buttonHeight = 40;
    static constexpr qreal cornerRadius = 7;

    WelcomeActionButton(const QString& title, const QString& symbolName, bool isPrimary,
                        QWidget* parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    // The fill for the current role and hover state.
    QColor fillColor() const;

    QSize sizeHint() const override { return QSize(buttonWidth, buttonHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbolName;
    bool m_isPrimary;
};
