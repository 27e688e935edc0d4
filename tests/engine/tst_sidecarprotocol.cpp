/*
 * Checks the sidecar message codec in both directions, and the strict UTF-8 check beneath it. The
 * decode test turns each inbound case from sidecarprotocol_cases.h into a single line through
 * Render, so one string per table row states every decoded field or the failure text. The encode
 * test builds one SidecarOutbound per outbound case, matched by position, and compares the exact
 * bytes. Further rows push the UTF-8 check across its 64 KiB chunk edges and feed the codec deep
 * nesting, text input and a lone surrogate.
 */
#include "engine/SidecarInbound.h"
#include "engine/SidecarOutbound.h"
#include "engine/StrictUtf8.h"
#include "sidecarprotocol_cases.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Quotes a present value and writes - for an absent one, so an empty value renders as "" and a
// missing one differently.
QString opt(const std::optional<QString>& value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

// One line per decoded message, so a table row states the whole result.
struct Render
{
    QString operator()(const SidecarInbound::Ready& m) const
    {
        return u"ready pid="_s + QString::number(m.pid);
    }
    QString operator()(const SidecarInbound::Echo& m) const { return u"echo text="_s + m.text; }
    QString operator()(const SidecarInbound::Configured& m) const
    {
        return u"configured ws="_s + m.workspaceID + u" s="_s + m.sessionID;
    }
    QString operator()(const SidecarInbound::AssistantStart& m) const
    {
        return u"assistant_start ws="_s + m.workspaceID + u" s="_s + m.sessionID + u" turn="_s +
               opt(m.turnID);
    }
    QString operator()(const SidecarInbound::AssistantDelta& m) const
    {
        return u"assistant_delta ws="_s + m.workspaceID + u" s="_s + m.sessionID + u" turn="_s +
               opt(m.turnID) + u" text="_s + m.text;
    }
    QString operator()(const SidecarInbound::AssistantDone& m) const
    {
        return u"assistant_done s="_s + m.sessionID + u" turn="_s + opt(m.turnID) + u" full="_s + m.fullText;
    }
    QString operator()(const SidecarInbound::AssistantCancelled& m) const
    {
        return u"assistant_cancelled s="_s + m.sessionID + u" turn="_s + opt(m.turnID);
    }
    QString operator()(const SidecarInbound::ToolCall& m) const
    {
        return u"tool_call s="_s + m.sessionID + u" turn="_s + opt(m.turnID) + u" call="_s + m.toolCallID +
               u" tool="_s + m.tool + u" input="_s + m.input + u" state="_s + opt(m.state) + u" risk="_s +
               opt(m.riskReason);
    }
    QString operator()(const SidecarInbound::ToolProgress& m) const
    {
        return u"tool_progress s="_s + m.sessionID + u" call="_s + m.toolCallID + u" tool="_s + m.tool +
               u" text="_s + m.text + u" state="_s + opt(m.state);
    }
    QString operator()(const SidecarInbound::ToolResult& m) const
    {
        return u"tool_result s="_s + m.sessionID + u" call="_s + m.toolCallID + u" output="_s + m.output +
               u" state="_s + opt(m.state) + u" error="_s + opt(m.errorText) + u" fs="_s +
               (m.affectsFilesystem ? u"true"_s : u"false"_s);
    }
    QString operator()(const SidecarInbound::OpenPreview& m) const
    {
        return u"open_preview s="_s + m.sessionID + u" turn="_s + opt(m.turnID) + u" path="_s + m.path;
    }
    QString operator()(const SidecarInbound::SkillsList& m) const
    {
        // Each skill renders as name:description, joined with commas, so an empty list renders as
        // skills=[].
        QStringList skills;
        for (const SkillSummary& s : m.skills)
            skills << s.name + u':' + s.description;
        return u"skills_list req="_s + m.requestID + u" skills=["_s + skills.join(u',') + u']';
    }
    QString operator()(const SidecarInbound::Error& m) const
    {
        return u"error message="_s + m.message + u" ws="_s + opt(m.workspaceID) + u" s="_s +
               opt(m.sessionID) + u" turn="_s + opt(m.turnID);
    }
    QString operator()(const SidecarInbound::Pong&) const { return QStringLiteral("pong"); }
};

// Returns either FAIL plus the error's description, or Render's line. std::visit needs an overload
// for every payload alternative, so a new message kind without one in Render stops this file from
// compiling.
QString decodeToText(QByteArrayView bytes)
{
    SidecarDecodeError error;
    const std::optional<SidecarInbound> message = SidecarInbound::decode(bytes, &error);
    if (!message)
        return u"FAIL "_s + error.description();
    return std::visit(Render{}, message->payload());
}

} // namespace

class TestSidecarProtocol : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("expected");
        // Each row's name and bytes come from inboundCases(). An empty expected text marks a case
        // that is not JSON.
        for (const ProtocolCase& c : inboundCases())
            QTest::newRow(c.name) << c.raw << QString::fromUtf8(c.expected);
    }
    void decode()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, expected);
        const QString result = decodeToText(raw);
        if (expected.isEmpty()) // not JSON: the parser's own wording follows "not valid JSON"
            QVERIFY2(
                result.startsWith(u"FAIL dataCorrupted at the message: The given data was not valid JSON"_s),
                qPrintable(result));
        else
            QCOMPARE(result, expected);
    }

    // The check works in 64 KiB chunks; sequences that straddle a chunk edge must stay whole.
    void strictUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        const QByteArray euro("\xe2\x82\xac");
        const QByteArray emoji("\xf0\x9f\x91\x8d");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ascii") << QByteArray("plain") << true;
        // The padding puts each sequence's start at 65536 - shift. At shift 0 the sequence starts
        // on the edge. At shift 1 the euro sign has one byte before the edge and two after. The
        // four-byte emoji straddles the edge at shifts 1 to 3.
        for (int shift = 0; shift < 4; ++shift) {
            const QByteArray padding(64 * 1024 - shift, 'a');
            QTest::addRow("euro across edge %d", shift) << padding + euro + "z" << true;
            QTest::addRow("emoji across edge %d", shift) << padding + emoji << true;
            // A continuation byte 0x82 with no lead byte lands just before the euro sign, at 65536
            // - shift.
            QTest::addRow("stray continuation at edge %d", shift) << padding + "\x82" + euro << false;
        }
        // The emoji's first three bytes close the input, so the last sequence is incomplete.
        QTest::newRow("cut at end") << QByteArray(200000, 'a') + emoji.left(3) << false;
        QTest::newRow("lone lead byte") << QByteArray("a\xc3") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        // Eight bytes repeated 100000 times give 800000 valid bytes spread over many chunks.
        QTest::newRow("long valid") << (euro + emoji + "x").repeated(100000) << true;
        // 0xFF never appears in UTF-8, so one such byte after 700000 valid bytes must make the
        // whole input fail.
        QTest::newRow("long, one bad byte late") << (euro + emoji).repeated(100000) + "\xff" << false;
    }
    void strictUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(StrictUtf8::isValid(bytes), valid);
        // decode must agree with isValid: it returns a value exactly when the bytes are valid.
        QCOMPARE(StrictUtf8::decode(bytes).has_value(), valid);
    }

    void decode_fromTextMatchesBytes()
    {
        const QString text = QStringLiteral(R"({"type":"echo","text":"h\u00e9"})");
        const auto message = SidecarInbound::decode(text);
        QVERIFY(message);
        QCOMPARE(message->as<SidecarInbound::Echo>()->text, QStringLiteral("h\u00e9"));
        QCOMPARE(message->type(), QStringLiteral("echo"));
    }

    void decode_deepNestingFailsCleanly()
    {
        // Nests 100000 arrays under an extra key. Decoding must end in a FAIL result rather than
        // end the test process.
        const QByteArray deep = QByteArray(R"({"type":"echo","text":"x","extra":)") +
                                QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        QVERIFY(decodeToText(deep).startsWith(u"FAIL"_s));
    }

    void encode_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("expected");
        int which = 0;
        for (const ProtocolCase& c : outboundCases())
            QTest::newRow(c.name) << which++ << c.raw;
    }
    void encode()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, expected);
        const QList<SidecarOutbound> messages{
            SidecarOutbound::configure(QStringLiteral("/home/me/site"), QStringLiteral("S1"),
                                       QStringLiteral("/home/me/site")),
            SidecarOutbound::userMessage(QStringLiteral("/w"), QStringLiteral("S1"), QStringLiteral("T1"),
                                         QStringLiteral("h\u00e9 \"quoted\"\n"),
                                         QStringLiteral("claude-sonnet-4-6")),
            SidecarOutbound::userMessage(
                QStringLiteral("/w"), QStringLiteral("S1"), QStringLiteral("T1"), QString(),
                QStringLiteral("kavri:anthropic/claude-sonnet-4.6"),
                KavriHostedRequest{QStringLiteral("https://api.example.invalid"), QStringLiteral("tok")}),
            SidecarOutbound::cancelTurn(QStringLiteral("S1"), QStringLiteral("T1")),
            SidecarOutbound::approveToolCall(QStringLiteral("S1"), QStringLiteral("c1")),
            SidecarOutbound::denyToolCall(QStringLiteral("S1"), QString()),
            SidecarOutbound::listSkills(QStringLiteral("R1"), QStringLiteral("/w")),
            SidecarOutbound::echo(QStringLiteral("x")),
            SidecarOutbound::ping(),
        };
        const std::optional<QByteArray> encoded = messages.at(which).encode();
        QVERIFY(encoded);
        QCOMPARE(*encoded, expected);
        // Every expected encoding begins with the nine bytes {"type":", so the text from byte 9 up
        // to the next quote is the type name that type() must return.
        QCOMPARE(messages.at(which).type(), QString::fromUtf8(expected.mid(9, expected.indexOf('"', 9) - 9)));
    }

    void encode_loneSurrogateStillGivesValidText()
    {
        // 0xD800 is a high surrogate with no low surrogate after it, which has no UTF-8 form of
        // its own.
        const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QString error;
        const std::optional<QByteArray> encoded =
            SidecarOutbound::userMessage(QStringLiteral("/w"), QStringLiteral("S"), QStringLiteral("T"),
                                         broken, QStringLiteral("m"))
                .encode(&error);
        // encode must succeed despite the lone surrogate, and its output must pass the strict
        // check.
        QVERIFY2(encoded, qPrintable(error));
        QVERIFY(StrictUtf8::isValid(*encoded));
    }
};

QTEST_GUILESS_MAIN(TestSidecarProtocol)
#include "tst_sidecarprotocol.moc"
