#include "stores/ModelAccessStore.h"

#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

ModelAccessStore::ModelAccessStore(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    // Only the exact raw value selects own keys; anything else (other case, stray spaces) is hosted.
    if (settings.string(SettingsKeys::modelAccessMode) ==
        ModelAccessModes::rawValue(ModelAccessMode::bringYourOwnKey))
        m_mode = ModelAccessMode::bringYourOwnKey;
}

void ModelAccessStore::setMode(ModelAccessMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void ModelAccessStore::selectMode(ModelAccessMode mode)
{
    setMode(mode);
    m_settings.setValue(SettingsKeys::modelAccessMode, ModelAccessModes::rawValue(mode));
}
