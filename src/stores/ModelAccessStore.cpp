#include "stores/ModelAccessStore.h"

#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

ModelAccessStore::ModelAccessStore(AppSettings& settings, QObject* parent)
    : ModelAccessStore(settings, ModelAccessMode::kavri, parent)
{}

ModelAccessStore::ModelAccessStore(AppSettings& settings, ModelAccessMode defaultMode, QObject* parent)
    : QObject(parent), m_settings(settings), m_mode(defaultMode)
{
    // Only an exact raw value counts as a stored choice; anything else (other case, stray spaces)
    // is hosted, as before, unless nothing at all is stored.
    const std::optional<QString> stored = settings.string(SettingsKeys::modelAccessMode);
    if (!stored)
        return;
    m_mode = *stored == ModelAccessModes::rawValue(ModelAccessMode::bringYourOwnKey)
                 ? ModelAccessMode::bringYourOwnKey
                 : ModelAccessMode::kavri;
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
