/*
 * Binds a three-segment picker to the stored appearance preference both ways. A choice writes the
 * raw value of the matching case. Any change to that key, from here or elsewhere, moves the picker
 * to the stored value.
 */
#include "settings/GeneralSection.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "theme/AppAppearance.h"

#include <QVBoxLayout>

GeneralSection::GeneralSection(AppSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The labels' order must match AppAppearances::allCases(), because a chosen index is used
    // directly as cases.at(index).
    m_picker =
        new SegmentedPicker(QStringLiteral("Appearance"),
                            {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}, 250);
    auto* rows = new SettingsRows(this);
    rows->addRow(new SettingsRow(
        QStringLiteral("Appearance"),
        QStringLiteral("System follows the desktop's appearance. Light and dark override it for Kavri."),
        m_picker));
    layout->addWidget(rows);

    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        const QList<AppAppearance> cases = AppAppearances::allCases();
        // An out-of-range index, such as -1, writes nothing.
        if (index >= 0 && index < cases.size())
            m_settings.setValue(StoredSettings::appearancePreference,
                                AppAppearances::rawValue(cases.at(index)));
    });
    connect(&m_settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        // Changes to other keys are ignored.
        if (key == StoredSettings::appearancePreference.key)
            showStored();
    });
    showStored();
}

void GeneralSection::showStored()
{
    // indexOf gives -1 when the stored preference is not among the cases, and that -1 is passed to
    // the picker as is.
    m_picker->setCurrentIndex(
        int(AppAppearances::allCases().indexOf(AppAppearances::storedPreference(m_settings))));
}
