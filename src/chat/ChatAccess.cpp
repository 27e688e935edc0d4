/*
 * Builds the access snapshot from the stores and derives user-facing text from it. read copies the
 * payment mode, the saved keys, each key's read state and the hosted account's sign-in state and
 * balance. notice and pickerAccessory then branch on the mode. Own-key mode looks only at the
 * model's provider key and its read state. The hosted mode checks the auth client, sign-in,
 * readiness and balance in that order, and the first failing check decides the result.
 */
#include "chat/ChatAccess.h"

#include "engine/AppStores.h"
#include "platform/SettingsKeys.h"
#include "stores/APIKeyStore.h"
#include "stores/ModelAccessStore.h"

ChatAccess ChatAccess::read(const AppStores& stores)
{
    using KeyRead = ChatAccess::KeyRead;
    ChatAccess access;
    access.mode = stores.modelAccess->mode();
    access.hasAnthropicKey = stores.apiKeys->hasAnthropicKey();
    access.hasOpenAIKey = stores.apiKeys->hasOpenAIKey();
    // A read in progress wins over unreadable, and any other key counts as read.
    const auto readOf = [&stores](const QString& key) {
        if (stores.apiKeys->isReading(key))
            return KeyRead::reading;
        return stores.apiKeys->isUnread(key) ? KeyRead::unreadable : KeyRead::read;
    };
    access.anthropicKeyRead = readOf(SettingsKeys::apiAnthropic);
    access.openAIKeyRead = readOf(SettingsKeys::apiOpenAI);
    access.hasAuthClient = stores.account->hasAuthClient();
    access.authState = stores.account->authState();
    access.isHostedReady = stores.account->isHostedReady();
    // Without a fetched balance the field stays empty, so no out-of-credits notice can follow.
    if (const auto balance = stores.account->balance())
        access.balanceUSDMicros = balance->balanceUSDMicros;
    return access;
}

bool ChatAccess::hasKey(ChatModel::Provider provider) const
{
    // Any provider other than openaiCompatible uses the Anthropic key.
    return provider == ChatModel::Provider::openaiCompatible ? hasOpenAIKey : hasAnthropicKey;
}

ChatAccess::KeyRead ChatAccess::keyRead(ChatModel::Provider provider) const
{
    return provider == ChatModel::Provider::openaiCompatible ? openAIKeyRead : anthropicKeyRead;
}

std::optional<ComposerNoticeModel> ChatAccess::notice(const ChatModel& model) const
{
    using Kind = ComposerNoticeModel::Kind;
    if (mode == ModelAccessMode::bringYourOwnKey) {
        // A message waiting for keys takes precedence over every key check below.
        if (messageWaitsForKeys)
            return ComposerNoticeModel{
                Kind::plain, QStringLiteral("Waiting for your API keys from the keyring; the message is sent "
                                            "once they are read.")};
        // A present key means no notice, whatever its read state.
        if (hasKey(model.provider))
            return std::nullopt;
        const QString name = model.provider == ChatModel::Provider::openaiCompatible
                                 ? QStringLiteral("OPENAI_API_KEY")
                                 : QStringLiteral("ANTHROPIC_API_KEY");
        switch (keyRead(model.provider)) {
        case KeyRead::reading:
            // A key not read yet is not a key missing.
            return ComposerNoticeModel{Kind::plain,
                                       QStringLiteral("Reading your API keys from the keyring…")};
        case KeyRead::unreadable:
            // Nor is a key the keyring would not give.
            return ComposerNoticeModel{
                Kind::settings, name + QStringLiteral(" could not be read from the keyring. Unlock it "
                                                      "and send again, or enter the key in Settings.")};
        // Only a key that was read and found absent falls through to the missing-key notice.
        case KeyRead::read:
            break;
        }
        return ComposerNoticeModel{Kind::settings,
                                   QStringLiteral("No ") + name + QStringLiteral(" is saved in Settings.")};
    }
    // Hosted mode: the checks run from configuration to sign-in to readiness to balance.
    if (!hasAuthClient)
        return ComposerNoticeModel{Kind::plain,
                                   QStringLiteral("Kavri account sign-in is not configured for this build.")};
    if (authState == KavriAccountStore::AuthState::signingIn)
        return ComposerNoticeModel{Kind::plain, QStringLiteral("Signing in to Kavri…")};
    if (!isHostedReady)
        return ComposerNoticeModel{Kind::signIn, QStringLiteral("Sign in to use Kavri credits.")};
    // Below 1 means zero or negative micro-dollars. An unknown balance never triggers this.
    if (balanceUSDMicros && *balanceUSDMicros < 1)
        return ComposerNoticeModel{
            Kind::outOfCredits,
            QStringLiteral("You don't have sufficient credits to continue the "
                           "conversation. Top up your balance or add your own API keys.")};
    return std::nullopt;
}

std::optional<QString> ChatAccess::pickerAccessory(const ChatModel& model) const
{
    // Own-key mode depends only on the key; hosted mode depends only on readiness, not on balance.
    if (mode == ModelAccessMode::bringYourOwnKey)
        return hasKey(model.provider) ? std::nullopt : std::optional<QString>(QStringLiteral("Needs key"));
    return isHostedReady ? std::nullopt : std::optional<QString>(QStringLiteral("Sign in"));
}

QString ChatAccess::pickerDetail() const
{
    return mode == ModelAccessMode::bringYourOwnKey ? QStringLiteral("BYOK") : QStringLiteral("Kavri");
}
