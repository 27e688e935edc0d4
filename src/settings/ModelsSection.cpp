#include "settings/ModelsSection.h"

#include "settings/ProviderKeyRow.h"
#include "settings/SegmentedPicker.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "stores/APIKeyStore.h"
#include "stores/ModelAccessStore.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kAnthropicStorageKey = QStringLiteral("api.anthropic");
const QString kOpenAIStorageKey = QStringLiteral("api.openai");
} // namespace

ModelsSection::ModelsSection(APIKeyStore& keys, ModelAccessStore& modelAccess, UrlOpener openURL,
                             QWidget* parent)
    : QWidget(parent), m_keys(keys), m_modelAccess(modelAccess)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_picker =
        new SegmentedPicker(QStringLiteral("Model access"),
                            {QStringLiteral("Kavri credits"), QStringLiteral("Bring your own key")}, 320);
    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        m_modelAccess.selectMode(index == 0 ? ModelAccessMode::kavri : ModelAccessMode::bringYourOwnKey);
    });
    auto* accessRows = new SettingsRows(this);
    m_accessRow = new SettingsRow(
        QStringLiteral("Model access"),
        QStringLiteral("Choose whether Kavri hosts model calls or this computer uses your provider keys."),
        m_picker);
    if (!m_modelAccess.isHostedAvailable()) {
        // Shown, so the user learns why, but never choosable: nothing in this build could serve it.
        const QString reason = ModelAccessStore::hostedUnavailableReason();
        QPushButton* hosted = m_picker->button(0);
        hosted->setEnabled(false);
        hosted->setToolTip(reason);
        hosted->setAccessibleDescription(reason);
        m_accessRow->setSubtitle(reason);
    }
    accessRows->addRow(m_accessRow);
    layout->addWidget(accessRows);

    m_keyRows = new SettingsRows(this);
    m_anthropic = new ProviderKeyRow(
        {QStringLiteral("Anthropic"), QStringLiteral("Used for Claude models."), QStringLiteral("sk-ant-..."),
         anthropicKeyPage, true},
        [this](const QString& text) { saveKey(kAnthropicStorageKey, text); }, openURL);
    m_openAI = new ProviderKeyRow(
        {QStringLiteral("OpenAI"), QStringLiteral("Used for GPT models."), QStringLiteral("sk-..."),
         openAIKeyPage, true},
        [this](const QString& text) { saveKey(kOpenAIStorageKey, text); }, openURL);
    m_keyRows->addRow(m_anthropic);
    m_keyRows->addRow(m_openAI);
    layout->addWidget(m_keyRows);

    connect(&m_modelAccess, &ModelAccessStore::modeChanged, this, &ModelsSection::showMode);
    connect(&m_keys, &APIKeyStore::anthropicAPIKeyChanged, this, &ModelsSection::showKeys);
    connect(&m_keys, &APIKeyStore::openaiAPIKeyChanged, this, &ModelsSection::showKeys);
    connect(&m_keys, &APIKeyStore::storeErrorChanged, this, &ModelsSection::showKeys);
    showKeys();
    showMode();
}

void ModelsSection::showMode()
{
    const bool ownKeys = m_modelAccess.mode() == ModelAccessMode::bringYourOwnKey;
    m_picker->setCurrentIndex(ownKeys ? 1 : 0);
    m_keyRows->setVisible(ownKeys);
}

void ModelsSection::showKeys()
{
    m_anthropic->setKey(m_keys.anthropicAPIKey(), m_keys.hasAnthropicKey());
    m_openAI->setKey(m_keys.openaiAPIKey(), m_keys.hasOpenAIKey());
    m_anthropic->setStoreError(m_keys.storeError(kAnthropicStorageKey));
    m_openAI->setStoreError(m_keys.storeError(kOpenAIStorageKey));
}

void ModelsSection::saveKey(const QString& storageKey, const QString& text)
{
    const bool anthropic = storageKey == kAnthropicStorageKey;
    if ((anthropic ? m_keys.anthropicAPIKey() : m_keys.openaiAPIKey()) == text)
        return;
    if (anthropic)
        m_keys.setAnthropicAPIKey(text);
    else
        m_keys.setOpenaiAPIKey(text);
    m_keys.saveKey(storageKey, text);
    m_keys.scheduleKeysChanged();
}
