#pragma once

#include <QWidget>

class QTimer;

// A small spinning arc that says "working". It turns only while shown, and holds still when motion
// is reduced.
class BusyIndicator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyIndicator)

public:
    explicit BusyIndicator(int diameter = 16, QWidget* parent = nullptr);

    void setReduceMotion(bool reduceMotion);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    bool m_reduceMotion = false;
    QTimer* m_timer;
};
