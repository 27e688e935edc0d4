#include "stores/ModelAccessStore.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"

ModelAccessStore::ModelAccessStore(AppSettings& settings, QObject* parent)
    : ModelAccessStore(settings, Hosted::available, parent)
{}

ModelAccessStore::ModelAccessStore(AppSettings& settings, Hosted hosted, QObject* parent)
    : QObject(parent), m_settings(settings), m_hosted(hosted)
{
    if (m_hosted == Hosted::unavailable) {
        // An older choice of hosted credits (or a build that had them) must not leave the chat with
        // a way of paying that nothing here can serve.
        m_mode = ModelAccessMode::bringYourOwnKey;
        return;
    }
    // Only an exact raw value counts as a stored choice; anything else (other case, stray spaces)
    // is hosted, as before.
    m_mode = settings.value(StoredSettings::modelAccessMode) ==
                     ModelAccessModes::rawValue(ModelAccessMode::bringYourOwnKey)
                 ? ModelAccessMode::bringYourOwnKey
                 : ModelAccessMode::kavri;
}

QString ModelAccessStore::hostedUnavailableReason()
{
    return QStringLiteral("Kavri credits are not offered by this build; it uses your own provider keys.");
}

void ModelAccessStore::setMode(ModelAccessMode mode)
{
    if (mode == ModelAccessMode::kavri && !isHostedAvailable())
        return;
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void ModelAccessStore::selectMode(ModelAccessMode mode)
{
    if (mode == ModelAccessMode::kavri && !isHostedAvailable())
        return;
    setMode(mode);
    m_settings.setValue(StoredSettings::modelAccessMode, ModelAccessModes::rawValue(mode));
}
