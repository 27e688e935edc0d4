// The tool card: its header by state, Allow/Deny, and the details built when first opened.
#include "support/ColourContrast.h"
#include "theme/AppPalette.h"
#include "transcript/TranscriptText.h"
#include "transcript/tools/ApprovalButton.h"
#include "transcript/tools/DisclosureChevron.h"
#include "transcript/tools/ToolApprovalActions.h"
#include "transcript/tools/ToolDataSection.h"
#include "transcript/tools/ToolDataText.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolInvocationView.h"
#include "transcript/tools/ToolStateStyle.h"
#include "transcript/tools/ToolStatusBadge.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <cmath>

using State = ToolInvocation::State;

namespace {

ToolInvocation invocation(State state, const QString& name = QStringLiteral("bash"))
{
    ToolInvocation inv;
    inv.id = QStringLiteral("toolu_42");
    inv.name = name;
    inv.state = state;
    inv.input = QStringLiteral("{\"command\":\"ls -la\"}");
    return inv;
}

// `top` laid over `bottom` at its own alpha.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

} // namespace

class TestToolCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateTable_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("failure");
        QTest::newRow("pending") << State::pending << "Pending"
                                 << "circle" << false;
        QTest::newRow("awaiting") << State::awaitingApproval << "Awaiting Approval"
                                  << "exclamationmark.circle" << false;
        QTest::newRow("running") << State::running << "Running"
                                 << "clock" << false;
        QTest::newRow("completed") << State::completed << "Completed"
                                   << "checkmark.circle.fill" << false;
        QTest::newRow("error") << State::error << "Error"
                               << "xmark.circle.fill" << true;
        QTest::newRow("denied") << State::denied << "Denied"
                                << "nosign" << true;
        QTest::newRow("cancelled") << State::cancelled << "Cancelled"
                                   << "stop.circle" << true;
    }

    void stateTable()
    {
        QFETCH(State, state);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(bool, failure);
        QCOMPARE(ToolStateStyle::displayLabel(state), label);
        QCOMPARE(ToolStateStyle::badgeSymbol(state), symbol);
        QCOMPARE(ToolStateStyle::isFailure(state), failure);
        QWidget w;
        QCOMPARE(ToolStateStyle::toolSymbolColor(state, &w) == ToolStateStyle::tint(State::error, &w),
                 failure);
    }

    void stateLabels_readOnTheirCapsules_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("dark");
        const std::pair<const char*, State> states[] = {{"awaiting approval", State::awaitingApproval},
                                                        {"completed", State::completed},
                                                        {"error", State::error},
                                                        {"denied", State::denied},
                                                        {"cancelled", State::cancelled}};
        for (const auto& [name, state] : states) {
            for (const bool dark : {false, true}) {
                QTest::addRow("%s, %s", name, dark ? "dark" : "light") << int(state) << dark;
            }
        }
    }
    // The labels that ask the user to act or say that a call failed read at 4.5:1 on their capsule,
    // on the card and in a group's row alike, and keep the hue of the system colour the capsule is
    // filled with.
    void stateLabels_readOnTheirCapsules()
    {
        QFETCH(int, state);
        QFETCH(bool, dark);
        QWidget w;
        w.setPalette(AppPalette::applicationPalette(dark));
        const auto s = State(state);
        const QColor label = ToolStateStyle::tint(s, &w);
        const QColor page = AppPalette::background().resolve(&w);
        // The card is drawn at 0.72 over the page, a group's row at 0.42.
        const QColor onCard =
            over(ToolStateStyle::badgeFill(s, &w), over(AppPalette::card().resolve(&w, 0.72), page));
        const QColor inRow =
            over(ToolStateStyle::miniStatusFill(s, &w), over(AppPalette::card().resolve(&w, 0.42), page));
        for (const QColor& capsule : {onCard, inRow}) {
            QVERIFY2(TestSupport::contrastRatio(label, capsule) >= 4.5,
                     qPrintable(label.name() + QStringLiteral(" on ") + capsule.name()));
        }
        const QColor system = s == State::awaitingApproval ? AppPalette::systemOrange().resolve(&w)
                              : s == State::completed      ? AppPalette::systemGreen().resolve(&w)
                                                           : AppPalette::systemRed().resolve(&w);
        QVERIFY2(std::abs(label.hsvHue() - system.hsvHue()) <= 3, qPrintable(label.name()));
        // The capsule itself stays the system colour at its opacity.
        QColor fill = system;
        fill.setAlphaF(0.12);
        QCOMPARE(ToolStateStyle::badgeFill(s, &w), fill);
    }

    // "Deny" is the quieter of the two buttons, but it names an action: its label reads at 4.5:1 on its
    // fill at rest, hovered and pressed, in light as in dark.
    void denyLabel_readsOnItsFill_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("down");
        for (const bool dark : {false, true}) {
            const char* look = dark ? "dark" : "light";
            QTest::addRow("%s, at rest", look) << dark << false << false;
            QTest::addRow("%s, hovered", look) << dark << true << false;
            QTest::addRow("%s, pressed", look) << dark << true << true;
        }
    }
    void denyLabel_readsOnItsFill()
    {
        QFETCH(bool, dark);
        QFETCH(bool, hovered);
        QFETCH(bool, down);
        QWidget card;
        card.setPalette(AppPalette::applicationPalette(dark));
        const auto kind = ApprovalButton::Kind::deny;
        const QColor page = AppPalette::background().resolve(&card);
        const QColor fill = over(ApprovalButton::fillColor(kind, hovered, down, &card),
                                 over(AppPalette::card().resolve(&card, 0.72), page));
        const QColor label = over(ApprovalButton::labelColor(kind, &card), fill);
        QVERIFY2(TestSupport::contrastRatio(label, fill) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(label.name(), fill.name())
                                .arg(TestSupport::contrastRatio(label, fill), 0, 'f', 2)));
    }

    // A failed call's output reads at 4.5:1 on its card, in light as in dark.
    void failedOutput_readsOnTheCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void failedOutput_readsOnTheCard()
    {
        QFETCH(bool, dark);
        QWidget page;
        page.setPalette(AppPalette::applicationPalette(dark));
        auto* text = new ToolDataText(&page);
        text->setError(true);
        const QColor ink = text->palette().color(QPalette::Text);
        const QColor card =
            over(AppPalette::card().resolve(&page, 0.72), AppPalette::background().resolve(&page));
        QVERIFY2(TestSupport::contrastRatio(ink, card) >= 4.5, qPrintable(ink.name()));
    }

    void buttons_onlyWhileAwaitingApproval_andSignalTheId()
    {
        QStringList approved;
        QStringList denied;
        ToolInvocationView card(invocation(State::awaitingApproval));
        connect(&card, &ToolInvocationView::approveToolCall, this,
                [&](const QString& id) { approved << id; });
        connect(&card, &ToolInvocationView::denyToolCall, this, [&](const QString& id) { denied << id; });
        card.show();
        QVERIFY(!card.isExpanded());
        QVERIFY(card.approvalActions()->isVisible()); // usable without expanding
        card.approvalActions()->allowButton()->click();
        card.approvalActions()->allowButton()->click();
        card.approvalActions()->denyButton()->click();
        QCOMPARE(approved, (QStringList{"toolu_42", "toolu_42"}));
        QCOMPARE(denied, QStringList{"toolu_42"});
        QCOMPARE(card.approvalActions()->allowButton()->focusPolicy(), Qt::TabFocus);
        QCOMPARE(card.statusBadge()->state(), State::awaitingApproval);

        card.setInvocation(invocation(State::running));
        QVERIFY(!card.approvalActions()->isVisible());
        QVERIFY(!card.isExpanded()); // states never open the card
    }

    void details_builtOnFirstExpand_withOutcomeSections()
    {
        auto inv = invocation(State::error);
        inv.errorText = QString(); // empty, still an "Error" section
        inv.riskReason = QStringLiteral("Deletes files");
        ToolInvocationView card(inv);
        QVERIFY(!card.details());
        card.disclosureChevron()->click();
        QVERIFY(card.isExpanded());
        QVERIFY(card.details());
        QCOMPARE(card.details()->parametersSection()->text(), QStringLiteral("ls -la"));
        QCOMPARE(card.details()->parametersSection()->language(), QStringLiteral("bash"));
        QVERIFY(card.details()->outcomeSection());
        QCOMPARE(card.details()->outcomeSection()->title(), QStringLiteral("Error"));
        QVERIFY(card.details()->outcomeSection()->isError());
        QVERIFY(!card.details()->riskReason()->isHidden());

        auto done = invocation(State::completed);
        ToolInvocationView quiet(done);
        quiet.toggleExpanded();
        QVERIFY(!quiet.details()->outcomeSection()); // empty output, no error: no section
        QVERIFY(quiet.details()->riskReason()->isHidden());
        done.output = QStringLiteral("total 0\n");
        quiet.setInvocation(done);
        QCOMPARE(quiet.details()->outcomeSection()->title(), QStringLiteral("Result"));
        QCOMPARE(quiet.details()->outcomeSection()->text(), QStringLiteral("total 0\n"));
        QCOMPARE(quiet.details()->outcomeSection()->textView()->lineCount(), 1); // no empty last line
    }

    void accessibleHeader_namesTheTool_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << "read_file"
                               << "read_file tool";
        QTest::newRow("nameless") << ""
                                  << "tool tool";
    }

    void accessibleHeader_namesTheTool()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        ToolInvocationView card(invocation(State::completed, name));
        QCOMPARE(card.header()->accessibleName(), expected);
        QCOMPARE(card.header()->accessibleDescription(), QStringLiteral("Completed"));
    }

    // A huge result opens as one lazily laid-out text: every line is there, one line high each, none
    // wrapped; streamed output is appended rather than set again.
    void hugeOutput_opensWithEveryLine()
    {
        auto inv = invocation(State::completed);
        QString output;
        output.reserve(1'100'000);
        for (int i = 0; i < 20000; ++i)
            output += QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(40, u'x') + u'\n';
        output.chop(1);
        inv.output = output;
        ToolInvocationView card(inv);
        card.resize(600, 100);
        card.show();
        card.toggleExpanded();
        ToolDataText* text = card.details()->outcomeSection()->textView();
        QCOMPARE(text->lineCount(), 20000);
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
        const int height = text->sizeHint().height();
        // Shown as a window of its own, the card is as tall as its 20,000 lines and would be painted
        // whole while the pieces come in.
        card.hide();
        QTRY_VERIFY(!text->isFilling());
        QCOMPARE(text->sizeHint().height(), height); // counted before the pieces came in
        // Counted, not laid out, yet exactly what the layout makes of the lines drawn.
        const QTextBlock middle = text->document()->findBlockByNumber(12345);
        const qreal oneLine = text->document()->documentLayout()->blockBoundingRect(middle).height();
        QVERIFY(oneLine > 0);
        // Every line but the last carries the spacing below it.
        QCOMPARE(text->sizeHint().height(),
                 int(20000 * oneLine) - ToolDataText::lineSpacing + 2 * ToolDataText::inset);

        inv.output += QStringLiteral("\nmore");
        card.setInvocation(inv);
        QCOMPARE(text->lineCount(), 20001);
        QCOMPARE(text->toPlainText(), inv.output);
    }

    // Every line is a block of the document: a text of very many short lines shows its first lines
    // only, over a line that says so, and copying still takes the whole text.
    void manyShortLines_showTheFirstLinesOnly()
    {
        QString output;
        for (int i = 0; i < 100'000; ++i)
            output += QString::number(i) + u'\n';
        ToolDataText text;
        text.setText(output);
        QCOMPARE(text.lineCount(), int(ToolDataText::shownLines) + 1);
        // A piece per turn of the window; a new text while pieces are due starts over.
        QVERIFY(text.document()->blockCount() <= ToolDataText::pieceLines + 1);
        text.setText(output.sliced(2));
        QTRY_VERIFY(!text.isFilling());
        QCOMPARE(text.document()->firstBlock().text(), QStringLiteral("1")); // "0\n" taken off
        text.setText(output);
        QTRY_VERIFY(!text.isFilling());
        QCOMPARE(text.document()->blockCount(), int(ToolDataText::shownLines) + 1);
        QCOMPARE(text.document()->findBlockByNumber(int(ToolDataText::shownLines) - 1).text(),
                 QString::number(ToolDataText::shownLines - 1));
        QVERIFY(text.document()->lastBlock().text().startsWith(QLatin1String("Showing the first ")));
        text.selectAll();
        text.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), output);

        // More output streamed in: the head stays, the notice counts the new total.
        text.setText(output + QStringLiteral("100000\n"));
        QCOMPARE(text.document()->blockCount(), int(ToolDataText::shownLines) + 1);
        QCOMPARE(text.document()->lastBlock().text(),
                 TranscriptTextCut::notice(text.cut().headLength(), output.size() + 7));
    }

    // A long input is read and laid out off the window's thread: the card opens at once with an empty
    // box, which then shows the laid-out text.
    void longNestedInput_laidOutOffTheWindowThread()
    {
        auto inv = invocation(State::completed, QStringLiteral("edit"));
        const QString deep = QString(255, u'[') + QString(255, u']');
        inv.input = QStringLiteral(R"({"a":[%1]})").arg(QStringList(200, deep).join(u','));
        QVERIFY(inv.input.size() > ToolDetailSections::parametersAtOnceLength);
        ToolInvocationView card(inv);
        card.toggleExpanded();
        ToolDataSection* parameters = card.details()->parametersSection();
        QVERIFY(parameters->text().isEmpty());
        const int before = card.sizeHint().height();
        QSignalSpy resized(&card, &ToolInvocationView::detailsResized);
        QTRY_VERIFY_WITH_TIMEOUT(!parameters->text().isEmpty(), 20000);
        // The card is as tall as its new lines as soon as it says so.
        QCOMPARE(resized.size(), 1);
        QVERIFY(card.sizeHint().height() > before + 1000);
        QVERIFY(parameters->text().startsWith(QLatin1String("Levels deeper than ")));
        QVERIFY(parameters->textView()->lineCount() <= ToolDataText::shownLines + 1);

        // A newer input replaces one still being laid out; the older text never lands.
        inv.input.replace(QStringLiteral(R"({"a")"), QStringLiteral(R"({"z")"));
        card.setInvocation(inv);
        inv.input = QStringLiteral(R"({"short":true})");
        card.setInvocation(inv);
        QCOMPARE(parameters->text(), QStringLiteral("{\n  \"short\": true\n}"));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(parameters->text(), QStringLiteral("{\n  \"short\": true\n}"));
    }

    void lineSpacing_isDrawnHitAndCounted_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1;
        QTest::newRow("two lines") << 2;
        QTest::newRow("seven lines") << 7;
    }

    // The spacing between lines is the plain-text layout's business nowhere else: the lines drawn, the
    // line a click lands in and the counted height must all include it, or the box scrolls inside
    // itself or a click selects the line above.
    void lineSpacing_isDrawnHitAndCounted()
    {
        QFETCH(int, lines);
        QStringList rows;
        for (int i = 0; i < lines; ++i)
            rows << QStringLiteral("row %1").arg(i);
        ToolDataText text;
        text.setText(rows.join(u'\n'));
        text.resize(400, text.sizeHint().height());
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));

        qreal drawn = text.document()->documentMargin(); // above the first block, outside its rectangle
        for (QTextBlock b = text.document()->firstBlock(); b.isValid(); b = b.next())
            drawn += text.document()->documentLayout()->blockBoundingRect(b).height();
        QCOMPARE(text.sizeHint().height(), int(std::ceil(drawn)));

        const qreal natural = text.document()->firstBlock().layout()->lineAt(0).height();
        for (int i = 0; i < lines; ++i) {
            QTextCursor at(text.document()->findBlockByNumber(i));
            const QRect r = text.cursorRect(at);
            if (i > 0) {
                QTextCursor above(text.document()->findBlockByNumber(i - 1));
                QCOMPARE(r.top() - text.cursorRect(above).top(), int(natural) + ToolDataText::lineSpacing);
            }
            QCOMPARE(text.cursorForPosition(QPoint(r.left() + 2, r.center().y())).blockNumber(), i);
        }
    }

    void longSingleLine_staysOneLineHigh()
    {
        auto inv = invocation(State::completed);
        inv.output = QString(ToolDataText::longestShownLine, u'a');
        ToolInvocationView card(inv);
        card.resize(500, 100);
        card.toggleExpanded();
        ToolDataText* text = card.details()->outcomeSection()->textView();
        QCOMPARE(text->lineCount(), 1);
        QVERIFY(text->sizeHint().height() < 3 * text->fontMetrics().height() + 2 * ToolDataText::inset);
    }
};

QTEST_MAIN(TestToolCard)
#include "tst_toolcard.moc"
