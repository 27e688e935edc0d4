#pragma once

#include <QAbstractButton>

// A chevron that turns with an expansion: "chevron.down" turned −90° while closed (the card), or
// "chevron.right" turned 90° while open (the group header). Tertiary colour, never takes focus.
class DisclosureChevron final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisclosureChevron)

public:
    DisclosureChevron(const QString& symbol, qreal fontSize, double closedAngle, double openAngle,
                      QSize frame, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    double angle() const { return m_expanded ? m_openAngle : m_closedAngle; }

    QSize sizeHint() const override { return m_frame; }

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_fontSize;
    double m_closedAngle;
    double m_openAngle;
    QSize m_frame;
    bool m_expanded = false;
};
