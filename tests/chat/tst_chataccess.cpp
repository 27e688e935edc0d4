/*
 * Checks, row by row, which composer notice ChatAccess gives for a chosen model, what the model
 * picker shows as its detail and per-model accessory, and how the send button looks in each turn
 * status. Helpers in the anonymous namespace build ChatAccess values for the own-keys and hosted
 * modes. Each _data slot adds rows of inputs and expected values. Its matching slot fetches those
 * columns and compares them with what the code under test returns.
 */
#include "chat/ChatAccess.h"
#include "chat/composer/SendButton.h"

#include <QTest>

using Kind = ComposerNoticeModel::Kind;
using AuthState = KavriAccountStore::AuthState;
// QTest::addColumn and QFETCH need these types known to QMetaType; without the declarations the
// optional-notice and ChatAccess columns would not compile.
Q_DECLARE_METATYPE(std::optional<ComposerNoticeModel>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ChatAccess)

namespace {

// The lookup result is dereferenced directly, so the catalogue must hold this model name for every
// test that calls this helper.
ChatModel claude()
{
    return *ChatModel::lookup(QStringLiteral("claude-sonnet-4.6"));
}
ChatModel gpt()
{
    return *ChatModel::lookup(QStringLiteral("gpt-5.5"));
}

// Only the mode and the two key flags are set; the key-read states keep ChatAccess's defaults
// unless a row overrides them, as the reading and unreadable rows do.
ChatAccess ownKeys(bool anthropic, bool openai)
{
    ChatAccess a;
    a.mode = ModelAccessMode::bringYourOwnKey;
    a.hasAnthropicKey = anthropic;
    a.hasOpenAIKey = openai;
    return a;
}

// A balance left as nullopt stands for one never fetched, which the "balance never fetched" row
// expects to give no notice at all.
ChatAccess hosted(bool client, AuthState state, bool ready, std::optional<qint64> balance = std::nullopt)
{
    ChatAccess a;
    a.mode = ModelAccessMode::kavri;
    a.hasAuthClient = client;
    a.authState = state;
    a.isHostedReady = ready;
    a.balanceUSDMicros = balance;
    // Keys never matter in hosted mode.
    a.hasAnthropicKey = true;
    a.hasOpenAIKey = true;
    return a;
}

// Wraps kind and message in an engaged optional so a row compares directly with notice()'s
// optional result; the none constant below is the empty counterpart.
std::optional<ComposerNoticeModel> noticeOf(Kind kind, const char* message)
{
    return ComposerNoticeModel{kind, QString::fromUtf8(message)};
}

} // namespace

// What the composer notice and the model picker say for each way of paying and each account state.
class TestChatAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notice_data()
    {
        QTest::addColumn<ChatAccess>("access");
        QTest::addColumn<bool>("useGPT");
        QTest::addColumn<std::optional<ComposerNoticeModel>>("expected");
        const auto none = std::optional<ComposerNoticeModel>();
        const char* anthropicMissing = "No ANTHROPIC_API_KEY is saved in Settings.";
        const char* openaiMissing = "No OPENAI_API_KEY is saved in Settings.";
        const char* credits = "You don't have sufficient credits to continue the conversation. Top up your "
                              "balance or add your own API keys.";
        // Each model looks only at its own provider's key: with only the OpenAI key saved, claude
        // gets the Anthropic-missing notice while gpt gets none.
        QTest::newRow("own keys, claude, only openai key")
            << ownKeys(false, true) << false << noticeOf(Kind::settings, anthropicMissing);
        QTest::newRow("own keys, gpt, only openai key") << ownKeys(false, true) << true << none;
        QTest::newRow("own keys, gpt, only anthropic key")
            << ownKeys(true, false) << true << noticeOf(Kind::settings, openaiMissing);
        QTest::newRow("own keys, claude, both keys") << ownKeys(true, true) << false << none;
        // A key still being read, or one the keyring would not give, is not said to be missing; the
        // other key's read does not matter.
        ChatAccess reading = ownKeys(false, true);
        reading.anthropicKeyRead = ChatAccess::KeyRead::reading;
        QTest::newRow("own keys, claude, its key being read")
            << reading << false << noticeOf(Kind::plain, "Reading your API keys from the keyring…");
        ChatAccess unreadable = ownKeys(false, false);
        unreadable.anthropicKeyRead = ChatAccess::KeyRead::unreadable;
        unreadable.openAIKeyRead = ChatAccess::KeyRead::reading;
        QTest::newRow("own keys, claude, its key unreadable")
            << unreadable << false
            << noticeOf(Kind::settings, "ANTHROPIC_API_KEY could not be read from the keyring. Unlock it and "
                                        "send again, or enter the key in Settings.");
        QTest::newRow("own keys, gpt, its key being read, claude's unreadable")
            << unreadable << true << noticeOf(Kind::plain, "Reading your API keys from the keyring…");
        // Once the OpenAI read has finished without a key, gpt reports that key missing, even
        // though the Anthropic key is still unreadable.
        unreadable.openAIKeyRead = ChatAccess::KeyRead::read;
        QTest::newRow("own keys, gpt, claude's key unreadable")
            << unreadable << true << noticeOf(Kind::settings, openaiMissing);
        QTest::newRow("hosted, no client")
            << hosted(false, AuthState::signedOut, false) << false
            << noticeOf(Kind::plain, "Kavri account sign-in is not configured for this build.");
        // Signed in, ready and at zero balance, the missing auth client still wins, so the client
        // check comes before every balance check.
        QTest::newRow("hosted, no client outranks a zero balance")
            << hosted(false, AuthState::signedIn, true, 0) << false
            << noticeOf(Kind::plain, "Kavri account sign-in is not configured for this build.");
        QTest::newRow("hosted, signing in") << hosted(true, AuthState::signingIn, false) << false
                                            << noticeOf(Kind::plain, "Signing in to Kavri…");
        QTest::newRow("hosted, signed out") << hosted(true, AuthState::signedOut, false) << false
                                            << noticeOf(Kind::signIn, "Sign in to use Kavri credits.");
        // Signed in but not hosted-ready asks for sign-in even with a zero balance, so readiness
        // is checked before credits.
        QTest::newRow("hosted, signed in without token")
            << hosted(true, AuthState::signedIn, false, 0) << false
            << noticeOf(Kind::signIn, "Sign in to use Kavri credits.");
        QTest::newRow("hosted, balance never fetched")
            << hosted(true, AuthState::signedIn, true) << false << none;
        // Zero and negative balances run out of credits while one micro-dollar gives no notice,
        // which pins the boundary between 0 and 1.
        QTest::newRow("hosted, balance zero")
            << hosted(true, AuthState::signedIn, true, 0) << true << noticeOf(Kind::outOfCredits, credits);
        QTest::newRow("hosted, balance negative")
            << hosted(true, AuthState::signedIn, true, -5) << false << noticeOf(Kind::outOfCredits, credits);
        QTest::newRow("hosted, one micro-dollar")
            << hosted(true, AuthState::signedIn, true, 1) << false << none;
    }
    void notice()
    {
        QFETCH(ChatAccess, access);
        QFETCH(bool, useGPT);
        QFETCH(std::optional<ComposerNoticeModel>, expected);
        // useGPT picks which catalogue model the notice is asked for.
        QCOMPARE(access.notice(useGPT ? gpt() : claude()), expected);
    }

    void notice_differingOnlyByMessageAreUnequal()
    {
        // Equality must compare both the kind and the message; any two notices that differ in
        // either are unequal.
        QVERIFY(!(ComposerNoticeModel{Kind::plain, "a"} == ComposerNoticeModel{Kind::plain, "b"}));
        QVERIFY(!(ComposerNoticeModel{Kind::plain, "a"} == ComposerNoticeModel{Kind::signIn, "a"}));
        QVERIFY((ComposerNoticeModel{Kind::plain, "a"} == ComposerNoticeModel{Kind::plain, "a"}));
    }

    void pickerAccessory_data()
    {
        QTest::addColumn<ChatAccess>("access");
        QTest::addColumn<QString>("detail");
        // From the own-keys rows, the first three catalogue models need the Anthropic key and the
        // fourth needs the OpenAI key.
        QTest::addColumn<QStringList>("accessories"); // per catalogue model, "" for none
        QTest::newRow("own keys, only anthropic")
            << ownKeys(true, false) << "BYOK" << QStringList{"", "", "", "Needs key"};
        QTest::newRow("own keys, only openai")
            << ownKeys(false, true) << "BYOK" << QStringList{"Needs key", "Needs key", "Needs key", ""};
        QTest::newRow("hosted, ready")
            << hosted(true, AuthState::signedIn, true) << "Kavri" << QStringList{"", "", "", ""};
        QTest::newRow("hosted, not ready") << hosted(true, AuthState::signedOut, false) << "Kavri"
                                           << QStringList{"Sign in", "Sign in", "Sign in", "Sign in"};
    }
    void pickerAccessory()
    {
        QFETCH(ChatAccess, access);
        QFETCH(QString, detail);
        QFETCH(QStringList, accessories);
        QCOMPARE(access.pickerDetail(), detail);
        QStringList actual;
        for (const ChatModel& model : ChatModel::all())
            actual << access.pickerAccessory(model).value_or(QString());
        QCOMPARE(actual, accessories);
    }

    void sendButton_data()
    {
        QTest::addColumn<ChatTurnStatus>("status");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("fill");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("enabled");
        using F = SendButton::Fill;
        QTest::newRow("ready") << ChatTurnStatus::ready << false << "arrow.up" << int(F::primary) << "Send"
                               << true;
        // Being blocked only disables the button while ready; the submitted row is blocked yet
        // still offers an enabled Stop.
        QTest::newRow("ready, blocked")
            << ChatTurnStatus::ready << true << "arrow.up" << int(F::blockedInput) << "Send" << false;
        QTest::newRow("submitted") << ChatTurnStatus::submitted << true << "stop.fill" << int(F::red)
                                   << "Stop" << true;
        QTest::newRow("streaming") << ChatTurnStatus::streaming << false << "stop.fill" << int(F::red)
                                   << "Stop" << true;
        // Cancelling keeps the stop symbol but is disabled with a fainter fill, so a second stop
        // cannot be pressed mid-cancel.
        QTest::newRow("cancelling") << ChatTurnStatus::cancelling << false << "stop.fill" << int(F::faintRed)
                                    << "Stopping" << false;
    }
    void sendButton()
    {
        QFETCH(ChatTurnStatus, status);
        QFETCH(bool, blocked);
        QFETCH(QString, symbol);
        QFETCH(int, fill);
        QFETCH(QString, help);
        QFETCH(bool, enabled);
        const SendButton::Appearance a = SendButton::appearanceFor(status, blocked);
        QCOMPARE(a.symbol, symbol);
        // The fill enum is compared as an int because the column was added as int.
        QCOMPARE(int(a.fill), fill);
        QCOMPARE(a.help, help);
        QCOMPARE(a.enabled, enabled);
    }
};

// The button appearance comes from a static function, so a GUI-less application is enough to run
// these tests.
QTEST_GUILESS_MAIN(TestChatAccess)
#include "tst_chataccess.moc"
