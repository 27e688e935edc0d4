/*
 * Qt Test cases that pin the chat model catalogue and the mapping of tool invocation states. They
 * check that ChatModel::all holds a fixed list of four entries in menu order, and that lookup
 * accepts a catalogue id or one of two prefixed stored forms and nothing else. They check that
 * storedDefault reads the settings key on every call and falls back to the default without writing
 * anything, and that models serialise to JSON with a fixed key order. Other cases cover how
 * ToolInvocation turns wire words and raw values into states, and how ChatMessage equality reaches
 * into the nested invocation.
 */
#include "engine/ChatMessage.h"
#include "engine/ChatModel.h"
#include "engine/ToolInvocation.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using State = ToolInvocation::State;
// Registering State and std::optional<QString> as metatypes lets QTest::addColumn and QFETCH carry
// them as data columns. Without this the data-driven slots below would not compile.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestChatModels : public QObject
{
    Q_OBJECT

private slots:
    // Each model is flattened into one pipe-joined row, so an added, removed, reordered or changed
    // field shows up as a mismatch in a single list comparison.
    void catalogue_holdsFourModelsInMenuOrder()
    {
        const QList<ChatModel>& all = ChatModel::all();
        QCOMPARE(all.size(), 4);
        QStringList rows;
        for (const ChatModel& m : all) {
            rows << QStringList{m.id,         ChatModel::providerRawValue(m.provider),
                                m.modelID,    m.kavriModelID,
                                m.shortTitle, m.menuTitle,
                                m.icon}
                        .join(QLatin1Char('|'));
        }
        // Row order is menu order. Other tests take index 2 as the opus entry and index 3 as the
        // gpt entry, so reordering the catalogue breaks them too.
        QCOMPARE(rows,
                 (QStringList{
                     "claude-haiku-4.5|anthropic|claude-haiku-4-5|kavri:anthropic/claude-haiku-4.5|Haiku "
                     "4.5|Claude Haiku 4.5|sparkle",
                     "claude-sonnet-4.6|anthropic|claude-sonnet-4-6|kavri:anthropic/claude-sonnet-4.6|Sonnet "
                     "4.6|Claude Sonnet 4.6|sparkle",
                     "claude-opus-4.7|anthropic|claude-opus-4-7|kavri:anthropic/claude-opus-4.7|Opus "
                     "4.7|Claude Opus 4.7|sparkles",
                     "gpt-5.5|openaiCompatible|gpt-5.5|kavri:openai/gpt-5.5|GPT-5.5|GPT-5.5|sparkle",
                 }));
        QCOMPARE(ChatModel::defaultModel().id, QStringLiteral("claude-sonnet-4.6"));
        // Comparing addresses proves that all() returns a reference to one shared list rather than
        // building a new list on each call.
        QCOMPARE(&ChatModel::all(), &all); // built once, shared
    }

    // An empty expected string stands for std::nullopt. The rows that resolve are a catalogue id
    // and two prefixed forms whose suffix is the vendor or hosted id. The bare vendor id, the bare
    // hosted id, a short title, an unknown prefix, padding and changed case all give no model.
    void lookup_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: no entry

        QTest::newRow("catalogue id") << "claude-opus-4.7"
                                      << "claude-opus-4.7";
        QTest::newRow("older provider form") << "anthropic:claude-opus-4-7"
                                             << "claude-opus-4.7";
        QTest::newRow("older hosted form") << "kavriHosted:kavri:anthropic/claude-opus-4.7"
                                           << "claude-opus-4.7";
        QTest::newRow("gpt by id") << "gpt-5.5"
                                   << "gpt-5.5";
        QTest::newRow("gpt older provider form") << "openaiCompatible:gpt-5.5"
                                                 << "gpt-5.5";
        // The prefix "openai:" is rejected while "openaiCompatible:" is accepted, so lookup
        // matches exact prefixes and not a leading substring.
        QTest::newRow("gpt after openai colon") << "openai:gpt-5.5"
                                                << "";
        QTest::newRow("short title") << "GPT-5.5"
                                     << "";
        QTest::newRow("vendor id alone") << "claude-haiku-4-5"
                                         << "";
        QTest::newRow("hosted id alone") << "kavri:anthropic/claude-haiku-4.5"
                                         << "";
        QTest::newRow("no trimming") << " claude-opus-4.7"
                                     << "";
        QTest::newRow("no case folding") << "Claude-Opus-4.7"
                                         << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void lookup()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const std::optional<ChatModel> found = ChatModel::lookup(stored);
        // A miss is mapped to an empty QString, so one string column can express both a hit and a
        // miss.
        QCOMPARE(found ? found->id : QString(), expected);
    }

    // An invalid QVariant means the key is never written. An unknown stored value, such as a short
    // title, falls back to the default just as an absent key does.
    void storedDefault_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: key absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QVariant() << "claude-sonnet-4.6";
        QTest::newRow("catalogue id") << QVariant(QStringLiteral("claude-opus-4.7")) << "claude-opus-4.7";
        QTest::newRow("older form") << QVariant(QStringLiteral("anthropic:claude-haiku-4-5"))
                                    << "claude-haiku-4.5";
        QTest::newRow("unknown") << QVariant(QStringLiteral("GPT-5.5")) << "claude-sonnet-4.6";
    }
    void storedDefault()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // Each row gets its own settings file in a fresh temporary directory, so rows cannot see
        // each other's writes.
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        if (stored.isValid())
            settings.setValue(SettingsKeys::chatDefaultModel, stored);
        QCOMPARE(ChatModel::storedDefault(settings).id, expected);
        // Nothing is written back.
        QCOMPARE(settings.value(SettingsKeys::chatDefaultModel), stored);
    }

    // Proves that storedDefault does not cache its answer: the first call sees the fallback, and a
    // write between the two calls changes the second result.
    void storedDefault_readsAfreshEachTime()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        QCOMPARE(ChatModel::storedDefault(settings).id, QStringLiteral("claude-sonnet-4.6"));
        settings.setValue(SettingsKeys::chatDefaultModel, QStringLiteral("gpt-5.5"));
        QCOMPARE(ChatModel::storedDefault(settings).id, QStringLiteral("gpt-5.5"));
    }

    // The byte-exact comparison fixes both the key order and the compact output. fromJson must
    // round-trip that form, and it must reject an object that lacks any key (icon here) or that
    // carries a provider raw value it does not know.
    void model_jsonFormKeepsFieldOrderAndRequiresEveryKey()
    {
        const ChatModel& opus = ChatModel::all().at(2);
        QCOMPARE(opus.toJson(),
                 QByteArray(R"({"id":"claude-opus-4.7","provider":"anthropic","modelID":"claude-opus-4-7",)"
                            R"("kavriModelID":"kavri:anthropic/claude-opus-4.7","shortTitle":"Opus 4.7",)"
                            R"("menuTitle":"Claude Opus 4.7","icon":"sparkles"})"));
        QJsonObject object = QJsonDocument::fromJson(opus.toJson()).object();
        QCOMPARE(ChatModel::fromJson(object), std::optional<ChatModel>(opus));
        object.remove(QStringLiteral("icon"));
        QVERIFY(!ChatModel::fromJson(object));
        // The object is rebuilt from fresh JSON so that the second rejection comes only from the
        // provider value and not from the icon removed earlier.
        object = QJsonDocument::fromJson(opus.toJson()).object();
        object.insert(QStringLiteral("provider"), QStringLiteral("openai"));
        QVERIFY(!ChatModel::fromJson(object));
    }

    // A copy hashes the same as the original. Changing only the icon makes the two unequal, which
    // shows that equality covers that field.
    void models_equalAndHashOverAllFields()
    {
        ChatModel a = ChatModel::defaultModel();
        ChatModel b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.icon = QStringLiteral("sparkles");
        QVERIFY(a != b);
    }

    // Wire words are snake_case, and both completed and error have two accepted spellings. An
    // absent word, an unknown word, a capitalised word, a camelCase word or an empty word all fall
    // back to running.
    void stateFromWire_data()
    {
        QTest::addColumn<std::optional<QString>>("word");
        QTest::addColumn<State>("expected");
        const auto w = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("absent") << std::optional<QString>() << State::running;
        QTest::newRow("pending") << w("pending") << State::pending;
        QTest::newRow("awaiting_approval") << w("awaiting_approval") << State::awaitingApproval;
        QTest::newRow("running") << w("running") << State::running;
        QTest::newRow("completed") << w("completed") << State::completed;
        QTest::newRow("output_available") << w("output_available") << State::completed;
        QTest::newRow("error") << w("error") << State::error;
        QTest::newRow("output_error") << w("output_error") << State::error;
        QTest::newRow("denied") << w("denied") << State::denied;
        QTest::newRow("cancelled") << w("cancelled") << State::cancelled;
        // "awaitingApproval" is the raw value of a state, not a wire word, so stateFromWire must
        // not accept the raw-value vocabulary.
        QTest::newRow("raw value is not a wire word") << w("awaitingApproval") << State::running;
        QTest::newRow("capitalised") << w("Completed") << State::running;
        QTest::newRow("unknown") << w("queued") << State::running;
        QTest::newRow("empty") << w("") << State::running;
    }
    void stateFromWire()
    {
        QFETCH(std::optional<QString>, word);
        QFETCH(State, expected);
        QCOMPARE(ToolInvocation::stateFromWire(word), expected);
    }

    // Raw values are the camelCase state names, and the two lists are paired by index.
    // stateFromRawValue accepts only exact names, so both the wire spelling and a capitalised name
    // give nullopt.
    void stateRawValues_roundTripOnlyExactNames()
    {
        const QList<State> states{State::pending, State::awaitingApproval, State::running,  State::completed,
                                  State::error,   State::denied,           State::cancelled};
        const QStringList raw{"pending", "awaitingApproval", "running",  "completed",
                              "error",   "denied",           "cancelled"};
        for (int i = 0; i < states.size(); ++i) {
            QCOMPARE(ToolInvocation::stateRawValue(states.at(i)), raw.at(i));
            QCOMPARE(ToolInvocation::stateFromRawValue(raw.at(i)), std::optional<State>(states.at(i)));
        }
        QCOMPARE(ToolInvocation::stateFromRawValue(u"awaiting_approval"), std::nullopt);
        QCOMPARE(ToolInvocation::stateFromRawValue(u"Running"), std::nullopt);
    }

    // A copy keeps the id, so the inequality after changing content shows that equality compares
    // every field and not the id alone.
    void messageEquality_comparesEveryField()
    {
        const ChatMessage a = ChatMessage::make(ChatMessage::Role::assistant, QStringLiteral("one"));
        ChatMessage b = a;
        QCOMPARE(a, b);
        b.content = QStringLiteral("two");
        QVERIFY(a != b); // same id, other content

        // The seven positional fields end with the risk reason. Only that field is later cleared
        // on the copy, which proves that message equality compares the nested invocation in full.
        ToolInvocation invocation{QStringLiteral("call-1"),
                                  QStringLiteral("bash"),
                                  State::awaitingApproval,
                                  QStringLiteral("{}"),
                                  QString(),
                                  std::nullopt,
                                  QStringLiteral("writes files")};
        const ChatMessage tool =
            ChatMessage::make(ChatMessage::Role::toolCall, QStringLiteral("{}"), invocation);
        ChatMessage other = tool;
        other.toolInvocation->riskReason = std::nullopt;
        QVERIFY(tool != other); // invocations differ only in riskReason

        // A message whose invocation has been reset also differs from one that still carries it.
        ChatMessage withoutInvocation = tool;
        withoutInvocation.toolInvocation.reset();
        QVERIFY(tool != withoutInvocation);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application object. The included moc file
// supplies the Q_OBJECT code for a class declared inside a .cpp.
QTEST_GUILESS_MAIN(TestChatModels)
#include "tst_chatmodels.moc"
