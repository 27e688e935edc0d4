#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;

// A row of mutually exclusive options, one of them chosen, as the settings screen's pickers show
// them. Reports the user's choice by index; setting the index from outside reports nothing. One stop
// of the Tab key (the chosen option, with the focus ring); Left and Right choose the option beside it.
class SegmentedPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedPicker)

public:
    SegmentedPicker(const QString& accessibleName, const QStringList& options, int width,
                    QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton* button(int index) const;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncFocusPolicies();
    void chooseBeside(int step);

    QButtonGroup* m_group;
};
