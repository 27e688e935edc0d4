#pragma once

#include "chat/composer/ComposerNoticeModel.h"
#include "engine/ChatModel.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessMode.h"

#include <QString>

#include <optional>

struct AppStores;

// A snapshot of what decides whether a model can be used right now: the way of paying, the saved
// provider keys and the hosted account. The composer notice and the model picker's row notes are
// pure functions of it, so a table of snapshots checks them without a window.
struct ChatAccess
{
    ModelAccessMode mode = ModelAccessMode::kavri;
    bool hasAnthropicKey = false;
    bool hasOpenAIKey = false;
    // Where each stored key's read stands: a locked keyring may take a minute, or give nothing.
    enum class KeyRead
    {
        read,
        reading,
        unreadable // the keyring did not answer: the key may be stored and could not be had
    };
    KeyRead anthropicKeyRead = KeyRead::read;
    KeyRead openAIKeyRead = KeyRead::read;
    // A sent message waits for the keys before it goes to the engine.
    bool messageWaitsForKeys = false;
    bool hasAuthClient = false;
    KavriAccountStore::AuthState authState = KavriAccountStore::AuthState::signedOut;
    bool isHostedReady = false;
    // Never fetched (or cleared) is nothing; only a known balance can mean "out of credits".
    std::optional<qint64> balanceUSDMicros;

    static ChatAccess read(const AppStores& stores);

    // Whether the key of the model's provider is saved.
    bool hasKey(ChatModel::Provider provider) const;
    KeyRead keyRead(ChatModel::Provider provider) const;

    // The banner above the composer for a chat whose model is `model`, or nothing.
    std::optional<ComposerNoticeModel> notice(const ChatModel& model) const;

    // The note at the end of a model picker row: "Needs key", "Sign in" or nothing.
    std::optional<QString> pickerAccessory(const ChatModel& model) const;
    // The detail beside the picker's "Models" title: "BYOK" or "Kavri".
    QString pickerDetail() const;
};
