#pragma once

#include <QAbstractButton>

// An on/off switch, painted from the palette so it reads in light and dark. Clicking or Space flips
// it; setChecked under a QSignalBlocker changes what it shows without telling anyone.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToggleSwitch)

public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(36, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
