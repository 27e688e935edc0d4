#pragma once

#include <QWidget>

class AppSettings;
class SegmentedPicker;

// The appearance choice. It only writes the stored preference; the application applies every change
// to its windows.
class GeneralSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSection)

public:
    explicit GeneralSection(AppSettings& settings, QWidget* parent = nullptr);

    SegmentedPicker* appearancePicker() const { return m_picker; }

private:
    void showStored();

    AppSettings& m_settings;
    SegmentedPicker* m_picker;
};
