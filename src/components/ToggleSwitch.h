#pragma once

#include <QAbstractButton>

// An on/off switch, painted from the palette so it reads in light and dark: its off track keeps at
// least 3:1 against the background, and keyboard focus draws a ring around it. Clicking or Space flips
// it; setChecked under a QSignalBlocker changes what it shows without telling anyone.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToggleSwitch)

public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(40, 24); }

protected:
    // Return and Enter press the button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
