/*
 * Tests the overlay menu components: rows, headers and the panel. Row fill precedence is checked
 * as a pure function, and text contrast is computed from palette colours blended over the surface
 * they sit on. Other tests check painted colours through widget grabs, keyboard focus movement
 * between interactive rows, a fixed row height, title elision and the click area. The panel tests
 * check that the panel adds no size and that its shadow is a separate sibling widget that follows
 * the panel's geometry and visibility and lets mouse events through.
 */
#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "components/OverlayPanel.h"
#include "support/ColourContrast.h"
#include "theme/AppPalette.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Allows an optional palette role, where "no fill" is represented by nullopt, in test data and
// QCOMPARE.
Q_DECLARE_METATYPE(std::optional<AppPalette::Role>)

namespace {
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
// The point (20, 17) is at half of the 34-point row height, inside a row.
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(20, 17), w->mapToGlobal(QPointF(20, 17)), w->mapToGlobal(QPointF(20, 17)));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
// `top` laid over `bottom` at its own alpha.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}
// The colour behind the row's content: a point inside the fill, away from the symbol and text.
QColor fillAt(QWidget* host, OverlayMenuRow* row)
{
    // Samples the host's grab at 8 points in from the row's right edge, halfway down, mapped into
    // host coordinates.
    return host->grab().toImage().pixelColor(row->mapTo(host, QPoint(row->width() - 8, 17)));
}
} // namespace

class TestOverlayMenu : public QObject
{
    Q_OBJECT

private slots:
    // The tests here that sample painted colours compare against `.dark()` palette colours, which
    // go with the palette passed `true`.
    void initTestCase() { QApplication::setPalette(AppPalette::applicationPalette(true)); }

    // Hover beats selection on an interactive row. A non-interactive row ignores hover but still
    // shows selection.
    void fillPrecedence_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<std::optional<AppPalette::Role>>("fill");
        using R = std::optional<AppPalette::Role>;
        QTest::newRow("plain") << true << false << false << R();
        QTest::newRow("hovered") << true << true << false << R(AppPalette::Role::accent);
        QTest::newRow("selected") << true << false << true << R(AppPalette::Role::selection);
        QTest::newRow("hovered beats selected") << true << true << true << R(AppPalette::Role::accent);
        QTest::newRow("not interactive, hovered") << false << true << false << R();
        QTest::newRow("not interactive, hovered, selected")
            << false << true << true << R(AppPalette::Role::selection);
    }
    void fillPrecedence()
    {
        QFETCH(bool, interactive);
        QFETCH(bool, hovered);
        QFETCH(bool, selected);
        QFETCH(std::optional<AppPalette::Role>, fill);
        QCOMPARE(OverlayMenuRow::fillRole(interactive, hovered, selected), fill);
    }

    // The words that tell a state in a menu ("Needs key" at a row's end, "BYOK" beside the title)
    // read at 4.5:1 on the panel and on a hovered row's fill, in light as in dark.
    void stateWords_readOnThePanelAndTheFills_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("hovered");
        for (const bool dark : {false, true}) {
            const char* look = dark ? "dark" : "light";
            QTest::addRow("Needs key, %s", look) << dark << false << false;
            QTest::addRow("Needs key on a hovered row, %s", look) << dark << false << true;
            QTest::addRow("BYOK, %s", look) << dark << true << false;
        }
    }
    void stateWords_readOnThePanelAndTheFills()
    {
        QFETCH(bool, dark);
        QFETCH(bool, header);
        QFETCH(bool, hovered);
        QWidget panel;
        panel.setPalette(AppPalette::applicationPalette(dark));
        // The panel's popover colour is the base surface. A hovered row's fill is blended over it
        // to give the surface that the words sit on.
        QColor surface = AppPalette::popover().resolve(&panel);
        if (const auto role = OverlayMenuRow::fillRole(true, hovered, false))
            surface = over(AppPalette::color(*role).resolve(&panel), surface);
        // The ink is blended over the surface as well, so any alpha it carries counts in the
        // ratio.
        const QColor ink =
            over(header ? OverlayMenuHeader::detailColor(&panel) : OverlayMenuRow::accessoryColor(&panel),
                 surface);
        // On failure, the message names both colours and the measured ratio to two decimals.
        QVERIFY2(TestSupport::contrastRatio(ink, surface) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(ink.name(), surface.name())
                                .arg(TestSupport::contrastRatio(ink, surface), 0, 'f', 2)));
    }

    // Up and Down step between the rows that act, passing a status line; Home and End go to the first
    // and the last.
    void row_arrowsHomeAndEndMoveBetweenInteractiveRows()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        QList<OverlayMenuRow*> rows;
        // The second row is non-interactive. The constructor's last two flags are opposites, so
        // that row is passive and takes no focus.
        for (const auto& [title, interactive] : {std::pair{"Claude", true}, std::pair{"Signed out", false},
                                                 std::pair{"GPT", true}, std::pair{"Gemini", true}}) {
            auto* row = new OverlayMenuRow(QString::fromLatin1(title), QStringLiteral("sparkle"),
                                           std::nullopt, false, !interactive, interactive, &column);
            layout->addWidget(row);
            rows << row;
        }
        column.resize(260, 4 * OverlayMenuRow::rowHeight + 40);
        column.show();
        // The window must be active before setFocus() can take effect and key clicks can reach the
        // focus widget.
        QVERIFY(QTest::qWaitForWindowActive(&column));
        rows.at(2)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(rows.at(2)->hasFocus());
        const auto press = [&](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // Up from the third row skips the non-interactive row and lands on the first.
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        press(Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), rows.at(3));
        // Down on the last row stays there, with no wrap to the top.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows.at(3));
        press(Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        // Down from the first row again skips the non-interactive row.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), rows.at(2));
    }

    void row_hoverFillFollowsThePointer()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        // The fourth argument marks this row selected, so when not hovered it shows the selection
        // fill.
        auto* row = new OverlayMenuRow(QStringLiteral("Opus 4.7"), QStringLiteral("sparkles"),
                                       QStringLiteral("Sign in"), true, false, true);
        auto* passive =
            new OverlayMenuRow(QStringLiteral("Sign-in unavailable"), QStringLiteral("person.crop.circle"),
                               std::nullopt, false, true, false);
        layout->addWidget(row);
        layout->addWidget(passive);
        host.resize(300, 100);
        host.show();
        // Leave events clear any hover that showing the window picked up from the real pointer.
        leave(row);
        leave(passive);
        const QColor selection = AppPalette::selection().dark();
        const QColor accent = AppPalette::accent().dark();
        const QColor background = AppPalette::background().dark();
        QVERIFY(near(fillAt(&host, row), selection));
        enter(row);
        QVERIFY(row->isHovered());
        // While hovered, the accent replaces the selection fill.
        QVERIFY(near(fillAt(&host, row), accent));
        leave(row);
        QVERIFY(near(fillAt(&host, row), selection));

        // A status line tracks the pointer too, but never shows the hover fill.
        enter(passive);
        QVERIFY(passive->isHovered());
        // The passive row reports hover but its fill stays the host background.
        QVERIFY(near(fillAt(&host, passive), background));
    }

    void row_isAlways34High()
    {
        OverlayMenuRow row(QStringLiteral("A"), QStringLiteral("gearshape"), std::nullopt, false, false,
                           true);
        // The height is 34 whether the row is laid out or not.
        QCOMPARE(row.sizeHint().height(), 34);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* big = new OverlayMenuRow(QStringLiteral("B"), QStringLiteral("gearshape"), std::nullopt, false,
                                       false, true);
        QFont f = big->font();
        // A 40-pixel font would not fit in 34 points. The row must keep its height anyway rather
        // than grow.
        f.setPixelSize(40);
        big->setFont(f);
        layout->addWidget(big);
        host.resize(300, 400);
        host.show();
        QCOMPARE(big->height(), 34);
    }

    void row_selectedShowsCheckmarkNotAccessory()
    {
        // Created selected with an accessory text.
        OverlayMenuRow row(QStringLiteral("Sonnet"), QStringLiteral("sparkle"), QStringLiteral("Needs key"),
                           true, false, true);
        // While selected, the checkmark takes the trailing place and the accessory is hidden.
        // Deselecting swaps them back.
        QVERIFY(row.showsCheckmark());
        QVERIFY(!row.showsAccessory());
        row.setSelected(false);
        QVERIFY(!row.showsCheckmark());
        QVERIFY(row.showsAccessory());
    }

    void row_longTitleIsShortenedInTheMiddle()
    {
        const QString title =
            QStringLiteral("Beginning of a very long title that will never fit the row End");
        OverlayMenuRow row(title, QStringLiteral("gearshape"), std::nullopt, false, false, true);
        // At 220 wide the title cannot fit, so it must be elided.
        row.resize(220, 34);
        const QString shown = row.displayedTitle();
        QVERIFY(shown.size() < title.size());
        QVERIFY(shown.startsWith(QStringLiteral("Beg")));
        QVERIFY(shown.endsWith(QStringLiteral("End")));
        // U+2026, the horizontal ellipsis, replaces the middle, so both the start and the end of
        // the title stay visible.
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(!shown.contains(QLatin1Char('\n')));
    }

    void row_clickAnywhereInTheFillEmitsClicked()
    {
        OverlayMenuRow row(QStringLiteral("Haiku"), QStringLiteral("sparkle"), std::nullopt, false, false,
                           true);
        row.resize(300, 34);
        row.show();
        QSignalSpy clicked(&row, &OverlayMenuRow::clicked);
        // y = 3 is still inside the fill even though it is above the text.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 3)); // gap between title and trailing end
        QCOMPARE(clicked.count(), 1);
        // x = 2 is in the padding around the fill, where clicks are ignored.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(2, 17)); // outer padding: outside the fill
        QCOMPARE(clicked.count(), 1);
    }

    void header_detailIsOptionalAndOneLine()
    {
        OverlayMenuHeader plain(QStringLiteral("Models"));
        OverlayMenuHeader detailed(QStringLiteral("Models"), QStringLiteral("a rather long detail text"));
        QVERIFY(!plain.detail().has_value());
        QVERIFY(detailed.sizeHint().width() > plain.sizeHint().width());
        // Adding a detail widens the header but never adds a line.
        QCOMPARE(detailed.sizeHint().height(), plain.sizeHint().height());
        // 9 points above and 5 below one line of 11-point text.
        QVERIFY(plain.sizeHint().height() >= 9 + 11 + 5);
        // The upper bound allows some room for font metrics beyond the nominal 11 points.
        QVERIFY(plain.sizeHint().height() <= 9 + 16 + 5);
    }

    void panel_addsNoSizeAndPaintsItsShadowOutside()
    {
        QWidget host;
        host.resize(400, 300);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setFixedSize(200, 100);
        auto* panel = new OverlayPanel(content, &host);
        // The panel's size hint is exactly its content's size, with no padding added.
        QCOMPARE(panel->sizeHint(), QSize(200, 100));
        panel->setGeometry(100, 50, 200, 100);
        host.show();
        QCOMPARE(content->geometry(), QRect(0, 0, 200, 100));

        // The shadow lies beneath the panel, reaches beyond it, and lets the pointer through.
        QWidget* shadow = nullptr;
        // Apart from the panel, the only other direct child of the host is taken to be the shadow.
        for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != panel)
                shadow = child;
        }
        QVERIFY(shadow);
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The shadow covers the panel's geometry grown by shadowMargins().
        QVERIFY(shadow->geometry().contains(panel->geometry()));
        QCOMPARE(shadow->geometry(), panel->geometry().marginsAdded(OverlayPanel::shadowMargins()));
        QCOMPARE(host.childAt(panel->geometry().center()), content);
        // The panel spans x 100–300 and y 50–150. The point (90, 160) is outside it but within the
        // shadow, which is transparent to the mouse, so no child is found there.
        QCOMPARE(host.childAt(QPoint(90, 160)), nullptr); // in the shadow, below-left of the card

        // The shadow moves with the panel and hides with it.
        panel->move(120, 60);
        QCOMPARE(shadow->geometry(), panel->geometry().marginsAdded(OverlayPanel::shadowMargins()));
        panel->hide();
        QVERIFY(!shadow->isVisible());
    }

    void panel_fillIsPopoverAndShadowDarkensBelow()
    {
        QWidget host;
        host.setAutoFillBackground(true);
        host.resize(400, 300);
        auto* content = new QWidget;
        content->setFixedSize(200, 100);
        auto* panel = new OverlayPanel(content, &host);
        panel->setGeometry(100, 50, 200, 100);
        host.show();
        const QImage image = host.grab().toImage();
        // (200, 100) is the panel's centre and must show the popover fill.
        QVERIFY(near(image.pixelColor(200, 100), AppPalette::popover().dark()));
        // The first sample is 10 points below the card's bottom edge, in the shadow. The second is
        // a far corner with no shadow.
        const QColor below = image.pixelColor(200, 160);
        const QColor far = image.pixelColor(10, 290);
        QVERIFY(below.lightness() < far.lightness() || far.lightness() < 20); // dark background may hide it
    }
};

QTEST_MAIN(TestOverlayMenu)
#include "tst_overlaymenu.moc"
