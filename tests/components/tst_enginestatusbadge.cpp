/*
 * Tests the engine status badge and the sidebar toggle button. Each sidecar state is checked for
 * its caption, tooltip and dot, both through the badge's static mapping functions and on a live
 * badge. The displayed tooltip is rendered the way Qt renders automatic-format text, and the
 * result must read back as the raw tooltip. Painted colours are sampled from widget grabs and
 * compared, with a small tolerance, against palette colours or against an alpha blend of two of
 * them. The toggle-button tests cover its tooltip, fixed size, focus policy, hover fill and click
 * area.
 */
#include "components/EngineStatusBadge.h"
#include "components/SidebarToggleButton.h"
#include "theme/AppPalette.h"

#include <QEnterEvent>
#include <QLocale>
#include <QTest>
#include <QTextDocument>

// Lets QFETCH and addColumn carry the badge's Dot enum through the test data table.
Q_DECLARE_METATYPE(EngineStatusBadge::Dot)

namespace {
// Renders the widget off-screen with grab(), so the sample reflects the widget's own painting at
// its current size, whether or not it is on screen.
QColor pixel(QWidget* w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}
// Compares only red, green and blue with a tolerance of 2 per channel, which absorbs rounding from
// antialiasing and blending. Alpha is ignored.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}
// Blends `top` over an opaque `bottom` by top's alpha, per channel: result = top·a + bottom·(1−a).
// The result is always opaque. For example, a = 0.85 keeps 85% of the top colour.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
} // namespace

class TestEngineStatusBadge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A locale that groups digits must not change how the port is written.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The badge and button tests below compare against the `.light()` palette colours, so the
        // palette set here must be the one passed `false`.
        QApplication::setPalette(AppPalette::applicationPalette(false));
    }

    // Each row gives a state and the caption, tooltip and dot expected for it. Failure messages
    // are chosen to look like format strings, markup or entities, and each must come through
    // verbatim.
    void states_data()
    {
        QTest::addColumn<SidecarState>("state");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<EngineStatusBadge::Dot>("dot");
        // Under the German default locale, a locale-aware number format would write 51234 as
        // "51.234". The URL must keep plain digits.
        QTest::newRow("connected") << SidecarState::connected(51234) << "Engine ready"
                                   << "Connected to ws://127.0.0.1:51234" << EngineStatusBadge::Dot::green;
        // Four digits also group under German rules ("8.080"), so this row covers the shortest
        // port that a grouping locale would alter.
        QTest::newRow("connected, port with four digits")
            << SidecarState::connected(8080) << "Engine ready"
            << "Connected to ws://127.0.0.1:8080" << EngineStatusBadge::Dot::green;
        QTest::newRow("failed") << SidecarState::failed(QStringLiteral("sidecar exited")) << "Engine error"
                                << "Engine failed: sidecar exited" << EngineStatusBadge::Dot::red;
        // An empty message keeps the prefix and its trailing space. Nothing is trimmed or
        // substituted.
        QTest::newRow("failed, empty message") << SidecarState::failed(QString()) << "Engine error"
                                               << "Engine failed: " << EngineStatusBadge::Dot::red;
        // The text "%1 %s" must survive as is, not be treated as a placeholder and filled in or
        // dropped.
        QTest::newRow("failed, message with percent signs")
            << SidecarState::failed(QStringLiteral("%1 %s")) << "Engine error"
            << "Engine failed: %1 %s" << EngineStatusBadge::Dot::red;
        // The tooltip keeps the tags as literal text. The rendering check in states() then proves
        // that they are shown as text, not interpreted.
        QTest::newRow("failed, message that looks like markup")
            << SidecarState::failed(QStringLiteral("<b>bad</b> <img src=\"/tmp/x.png\">")) << "Engine error"
            << "Engine failed: <b>bad</b> <img src=\"/tmp/x.png\">" << EngineStatusBadge::Dot::red;
        // The entity must stay as written: the rendered plain text has to read "&lt;", not "<".
        QTest::newRow("failed, message with an entity")
            << SidecarState::failed(QStringLiteral("a &lt; b")) << "Engine error"
            << "Engine failed: a &lt; b" << EngineStatusBadge::Dot::red;
        QTest::newRow("starting") << SidecarState::starting() << "Engine starting"
                                  << "Engine starting" << EngineStatusBadge::Dot::yellow;
        QTest::newRow("stopped") << SidecarState::stopped() << "Engine off"
                                 << "Engine off" << EngineStatusBadge::Dot::gray;
    }
    // The static functions and a badge after setState() must agree, so the live tooltip cannot
    // drift from the mapping.
    void states()
    {
        QFETCH(SidecarState, state);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(EngineStatusBadge::Dot, dot);
        QCOMPARE(EngineStatusBadge::caption(state), caption);
        QCOMPARE(EngineStatusBadge::toolTipFor(state), toolTip);
        QCOMPARE(EngineStatusBadge::dot(state), dot);

        EngineStatusBadge badge;
        badge.setState(state);
        QCOMPARE(badge.toolTip(), toolTip);

        // What the tooltip window shows reads exactly as the tooltip text, markup-like or not.
        const QString shown = EngineStatusBadge::displayedToolTip(toolTip);
        // Mirrors Qt's automatic text format choice. When the string might be rich text it is
        // parsed as HTML, otherwise it is taken as plain text. For the markup rows,
        // displayedToolTip() must therefore produce HTML whose plain text equals the original
        // message.
        QTextDocument rendered;
        if (Qt::mightBeRichText(shown))
            rendered.setHtml(shown);
        else
            rendered.setPlainText(shown);
        QCOMPARE(rendered.toPlainText(), toolTip);
    }

    // A fresh badge is in the stopped state with the gray dot. After setState() a repaint must
    // show the new colour.
    void badge_startsOffAndRedrawsOnChange()
    {
        EngineStatusBadge badge;
        QCOMPARE(badge.state(), SidecarState::stopped());
        QCOMPARE(badge.toolTip(), QStringLiteral("Engine off"));
        // The badge is never shown, so it has no useful size until it is resized to its hint. The
        // grab would otherwise be of an unsized widget.
        badge.resize(badge.sizeHint());
        // x = 4, halfway down, is expected to fall inside the dot.
        QVERIFY(near(pixel(&badge, QPoint(4, badge.height() / 2)), AppPalette::systemGray().light()));
        badge.setState(SidecarState::connected(4000));
        badge.resize(badge.sizeHint());
        // The second grab must show green, which proves that setState() changes the painted output
        // and not just the stored state.
        QVERIFY(near(pixel(&badge, QPoint(4, badge.height() / 2)), AppPalette::systemGreen().light()));
    }

    // Equality compares both the kind of state and its payload: port or message.
    void stateEquality_caseAndPayload()
    {
        QVERIFY(SidecarState::connected(1) == SidecarState::connected(1));
        QVERIFY(SidecarState::connected(1) != SidecarState::connected(2));
        QVERIFY(SidecarState::failed(QStringLiteral("a")) != SidecarState::failed(QStringLiteral("b")));
        // A failed state with an empty message is still a failure and must not equal stopped.
        QVERIFY(SidecarState::failed(QString()) != SidecarState::stopped());
        // A default-constructed state counts as stopped.
        QVERIFY(SidecarState() == SidecarState::stopped());
    }

    void toggle_toolTipFollowsIsCollapsedOnly_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("collapsed") << true << "Show Sidebar";
        QTest::newRow("open") << false << "Hide Sidebar";
    }
    // The tooltip reads "Show Sidebar" when collapsed and "Hide Sidebar" when open.
    void toggle_toolTipFollowsIsCollapsedOnly()
    {
        QFETCH(bool, collapsed);
        QFETCH(QString, toolTip);
        SidebarToggleButton button(collapsed, [] {});
        QCOMPARE(button.toolTip(), toolTip);
        // Flipping the state and flipping it back must restore the same tooltip, so the text
        // depends on the current flag alone.
        button.setCollapsed(!collapsed);
        button.setCollapsed(collapsed);
        QCOMPARE(button.toolTip(), toolTip);
        // The button has a fixed 26×26 square and takes focus by Tab only.
        QCOMPARE(button.size(), QSize(26, 26));
        QCOMPARE(button.focusPolicy(), Qt::TabFocus);
    }

    void toggle_hoverFillsWithAccentAndClears()
    {
        QWidget host;
        // The host fills its background, so the grab of an unhovered button shows the window
        // background colour.
        host.setAutoFillBackground(true);
        host.resize(60, 60);
        auto* button = new SidebarToggleButton(
            false, [] {}, &host);
        button->move(20, 20);
        host.show();
        // A leave is sent first to clear any hover state that showing the window might have set
        // from the pointer's real position.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        const QColor background = AppPalette::background().light();
        // (13, 2) is near the top edge of the 26×26 button, inside its square but away from the
        // symbol.
        QVERIFY(near(pixel(button, QPoint(13, 2)), background));

        // A synthetic enter, which the button must treat as hover even without a real pointer.
        QEnterEvent enter(QPointF(13, 13), QPointF(13, 13), QPointF(13, 13));
        QApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovered());
        // Host point (33, 22) is button point (13, 2), because the button was moved to (20, 20).
        // The expected colour is the accent at 0.85 opacity blended over the background.
        QVERIFY(
            near(pixel(&host, QPoint(33, 22)), over(AppPalette::accent().resolve(button, 0.85), background)));

        // After leave, hover is cleared and the fill must be gone again.
        QApplication::sendEvent(button, &leave);
        QVERIFY(!button->isHovered());
        QVERIFY(near(pixel(&host, QPoint(33, 22)), background));
    }

    // Points at the edges, near a corner and in the centre of the 26×26 square. Each must trigger
    // the action, not only the symbol's area.
    void toggle_wholeSquareTakesClicks_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("left edge, beside the symbol") << QPoint(1, 13);
        QTest::newRow("bottom edge") << QPoint(13, 25);
        QTest::newRow("near a corner") << QPoint(3, 3);
        QTest::newRow("centre") << QPoint(13, 13);
    }
    void toggle_wholeSquareTakesClicks()
    {
        QFETCH(QPoint, at);
        int actions = 0;
        // The action lambda counts its calls. A single click must run it exactly once.
        SidebarToggleButton button(true, [&actions] { ++actions; });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(actions, 1);
    }
};

QTEST_MAIN(TestEngineStatusBadge)
#include "tst_enginestatusbadge.moc"
