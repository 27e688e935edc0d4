#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate progress indicator: an arc turning while the widget is shown. It stands
// still when the desktop asks for reduced motion.
class BusyIndicator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyIndicator)

public:
    explicit BusyIndicator(int side = 12, QWidget* parent = nullptr);

    void setReduceMotion(bool reduceMotion);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_side;
    int m_angle = 0;
    bool m_reduceMotion = false;
    QTimer* m_timer;
};
