/*
 * Tests the transcript helpers that need no widgets: grouping messages into items, bucketing
 * widths, and the strings that identify content and layout. Messages are built from one-letter
 * role codes, and item lists are reduced to short shape strings so each table row can state its
 * grouping. Grouping is checked both as a whole build and as one-at-a-time appends. The content
 * signature is likewise checked both kept up per message and rebuilt from the list, and each pair
 * must agree.
 */
#include "transcript/TranscriptContentSignature.h"
#include "transcript/TranscriptIdentity.h"
#include "transcript/TranscriptItem.h"

#include <QTest>

namespace {

ChatMessage message(const QString& code)
{
    // u user, a assistant, A assistant carrying a tool call, c tool call, r tool result, e error
    using Role = ChatMessage::Role;
    // Only the first character is read. Any letter not listed, 'u' included, falls through to a
    // user message.
    const QChar k = code.at(0);
    Role role = Role::user;
    std::optional<ToolInvocation> tool;
    if (k == u'a' || k == u'A')
        role = Role::assistant;
    else if (k == u'c')
        role = Role::toolCall;
    else if (k == u'r')
        role = Role::toolResult;
    else if (k == u'e')
        role = Role::error;
    // 'A' and 'c' get the same running tool call. An 'A' message differs from an 'a' message only
    // in carrying that call.
    if (k == u'A' || k == u'c')
        tool = ToolInvocation{QStringLiteral("call"),
                              QStringLiteral("read"),
                              ToolInvocation::State::running,
                              QString(),
                              QString(),
                              std::nullopt,
                              std::nullopt};
    return ChatMessage::make(role, QStringLiteral("text"), tool);
}

// Each item becomes 'm' if it is a message, or 'g' plus its member count if it is a group, joined
// by spaces. An empty list gives an empty string.
QString shape(const QList<TranscriptItem>& items)
{
    QStringList parts;
    for (const TranscriptItem& item : items)
        parts << (item.kind == TranscriptItem::Kind::message ? QStringLiteral("m")
                                                             : QStringLiteral("g%1").arg(item.count));
    return parts.join(u' ');
}

} // namespace

class TestTranscriptItems : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user, call, result, assistant, call") << "ucrac"
                                                             << "m g2 m g1";
        // An assistant carrying a tool call joins the call before it and the result after it, so
        // everything after the user message is one group of four.
        QTest::newRow("assistant with a tool call joins the run") << "ucArc"
                                                                  << "m g4";
        // The error is not grouped, so it closes the first run of two; the next call and result
        // form a group of their own.
        QTest::newRow("runs split by an error") << "crecr"
                                                << "g2 m g2";
        QTest::newRow("no tools") << "uaua"
                                  << "m m m m";
        QTest::newRow("empty") << ""
                               << "";
    }
    void grouping()
    {
        QFETCH(QString, roles);
        QFETCH(QString, expected);
        QList<ChatMessage> messages;
        for (const QChar c : roles)
            messages << message(QString(c));
        const QList<TranscriptItem> items = TranscriptItem::build(messages);
        QCOMPARE(shape(items), expected);
        // item.first indexes the item's first message in the source list, and the item takes that
        // message's id.
        for (const TranscriptItem& item : items)
            QCOMPARE(item.id, messages.at(item.first).id);

        // Appending one at a time gives the same items.
        QList<TranscriptItem> incremental;
        // Appending each index in turn must give a list equal to build's, group counts and ids
        // included.
        for (int i = 0; i < messages.size(); ++i)
            TranscriptItem::append(incremental, messages, i);
        QCOMPARE(incremental, items);
    }

    void widthBucket_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("bucket");
        // The rows fit width divided by 16, rounded half away from zero: 43.75 gives 44, 44.19
        // gives 44, exactly 44.5 gives 45, and 0.0625 gives 0.
        QTest::newRow("700") << 700.0 << 44;
        QTest::newRow("707") << 707.0 << 44;
        QTest::newRow("712 (half away from zero)") << 712.0 << 45;
        QTest::newRow("1") << 1.0 << 0;
    }
    void widthBucket()
    {
        QFETCH(double, width);
        QFETCH(int, bucket);
        QCOMPARE(TranscriptIdentity::widthBucket(width), bucket);
    }

    void contentIdentity_changesWithWhatCanChangeHeight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changes");
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("delta") << "delta" << true;
        QTest::newRow("delta to a long reply") << "longdelta" << true;
        QTest::newRow("tool running to completed, same text") << "state" << true;
        QTest::newRow("tool output") << "output" << true;
        QTest::newRow("turn flag") << "turn" << true;
        QTest::newRow("width 700 to 707") << "width707" << false;
        QTest::newRow("width 700 to 712") << "width712" << true;
        QTest::newRow("two messages swap") << "swap" << true;
    }
    void contentIdentity_changesWithWhatCanChangeHeight()
    {
        QFETCH(QString, change);
        QFETCH(bool, changes);
        QList<ChatMessage> messages{message("u"), message("c"), message("a")};
        // The reply gets 100000 characters before its delta, so one character added to a long
        // reply must still change the identity.
        if (change.startsWith("long"))
            messages[2].content = QStringLiteral("0123456789").repeated(10000);
        TranscriptContentSignature signature;
        signature.reset(messages);
        const QString before = signature.identity("s", false, TranscriptIdentity::widthBucket(700));

        bool turn = false;
        double width = 700;
        if (change == "delta" || change == "longdelta") {
            messages[2].content += "x";
            signature.set(2, messages[2]);

        } else if (change == "state" || change == "output") {
            ToolInvocation& tool = *messages[1].toolInvocation;
            if (change == "state")
                tool.state = ToolInvocation::State::completed;
            else
                tool.output = "out";
            signature.set(1, messages[1]);
        } else if (change == "turn") {
            turn = true;
        } else if (change.startsWith("width")) {
            // mid(5) drops "width" and leaves 707 or 712. 707 stays in bucket 44 with 700, while
            // 712 moves to bucket 45.
            width = change.mid(5).toDouble();
        } else if (change == "swap") {
            // Both swapped slots are set again, because the signature learns only of changes
            // passed to set.
            messages.swapItemsAt(0, 2);
            signature.set(0, messages[0]);
            signature.set(2, messages[2]);
        }
        const QString after = signature.identity("s", turn, TranscriptIdentity::widthBucket(width));
        QCOMPARE(after != before, changes);

        // Kept up one message at a time, it equals the value of the whole list.
        TranscriptContentSignature fresh;
        fresh.reset(messages);
        QCOMPARE(fresh.identity("s", turn, TranscriptIdentity::widthBucket(width)), after);
    }

    void messageSignature_form()
    {
        ChatMessage m = message("c");
        m.toolInvocation->errorText = QStringLiteral("boom");
        const QStringList parts = TranscriptIdentity::messageSignature(m).split(u':');
        // A brace-free UUID has hyphens but no colons, so splitting on colons gives exactly five
        // fields.
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts[0], m.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(parts[2], QStringLiteral("running"));
        QCOMPARE(parts[4], QStringLiteral("boom"));
        const QStringList plain = TranscriptIdentity::messageSignature(message("u")).split(u':');
        QCOMPARE(plain[2], QString());
        QCOMPARE(plain[3], QStringLiteral("0"));
    }

    void layoutIdentity_halfPoints()
    {
        QCOMPARE(TranscriptIdentity::halfPointKey(std::nullopt), QStringLiteral("nil"));
        // Half-point keys double the value and round it: 10.26 becomes 20.52, then 21.
        // layoutIdentity does the same, turning 800 and 272 into 1600 and 544, and turning 0.1
        // into 0.
        QCOMPARE(TranscriptIdentity::halfPointKey(10.26), QStringLiteral("21"));
        QCOMPARE(TranscriptIdentity::layoutIdentity(std::nullopt, std::nullopt, 0, 800, 272),
                 QStringLiteral("none|nil|0|1600|544"));
        // Sub-half-point jitter does not change it.
        QCOMPARE(TranscriptIdentity::layoutIdentity(std::nullopt, std::nullopt, 0.1, 800.1, 272.1),
                 TranscriptIdentity::layoutIdentity(std::nullopt, std::nullopt, 0, 800, 272));
    }
};

QTEST_GUILESS_MAIN(TestTranscriptItems)
#include "tst_transcriptitems.moc"
