/*
 * Tests the OKLCH-to-sRGB conversion against reference channel values, and the palette table: its
 * role count and order, opaque variants, values taken from OKLCH, and one shared object per role.
 * It also checks how a variant is picked from the palette a widget draws with, and how window and
 * text roles map into a QPalette. Contrast is checked with TestSupport::contrastRatio: the focus
 * ring at 3:1 and red text at 4.5:1. The last tests cover the focus ring's keyboard-only rule and
 * FieldStyle's stylesheet following application palette changes.
 */
#include "support/ColourContrast.h"
#include "theme/AppPalette.h"
#include "theme/FieldStyle.h"
#include "theme/FocusRing.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace {
// Per-channel tolerance on 0–1 floats; 1e-4 is far below one 8-bit step (1/255 ≈ 0.0039).
constexpr double tolerance = 1e-4;
}

class TestAppPalette : public QObject
{
    Q_OBJECT

private slots:
    // l, c and h are OKLCH lightness, chroma and hue in degrees; r, g and b are the expected sRGB
    // channels from 0 to 1.
    void oklchColor_data()
    {
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        QTest::newRow("white") << 1.0 << 0.0 << 0.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("black") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // 0.145³ ≈ 0.003049 lies in the linear segment: 12.92 × 0.003049 ≈ 0.0394 (10 of 255).
        QTest::newRow("near-black, linear segment")
            << 0.145 << 0.0 << 0.0 << 0.039388 << 0.039388 << 0.039388;
        // Any chroma-0 colour is grey: the transfer of L³.
        QTest::newRow("grey 0.556") << 0.556 << 0.0 << 0.0 << 0.451519 << 0.451519 << 0.451519;
        // The light destructive colour's linear green is negative: clamped to 0.
        QTest::newRow("destructive light, green clamped")
            << 0.577 << 0.245 << 27.325 << 0.906458 << 0.0 << 0.042215;
        // The dark destructive colour's linear red is above 1: clamped to 1.
        QTest::newRow("destructive dark, red clamped")
            << 0.704 << 0.191 << 22.216 << 1.0 << 0.391153 << 0.403857;
    }
    // Each channel must lie within the tolerance; on failure the actual value is printed to six
    // decimals. Alpha defaults to 1.
    void oklchColor()
    {
        QFETCH(double, l);
        QFETCH(double, c);
        QFETCH(double, h);
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        const QColor color = ::oklchColor(l, c, h);
        QVERIFY2(std::abs(color.redF() - r) < tolerance, qPrintable(QString::number(color.redF(), 'f', 6)));
        QVERIFY2(std::abs(color.greenF() - g) < tolerance,
                 qPrintable(QString::number(color.greenF(), 'f', 6)));
        QVERIFY2(std::abs(color.blueF() - b) < tolerance, qPrintable(QString::number(color.blueF(), 'f', 6)));
        QCOMPARE(color.alphaF(), 1.0f);
    }

    // The near-black row's 0.039388 × 255 ≈ 10.04, which rounds to 10 on each 8-bit channel.
    void oklchColor_nearBlackIsTenOf255()
    {
        const QColor c = ::oklchColor(0.145, 0, 0);
        QCOMPARE(c.red(), 10);
        QCOMPARE(c.green(), 10);
        QCOMPARE(c.blue(), 10);
    }

    // A fourth argument sets alpha, and it passes through the conversion.
    void oklchColor_keepsAlpha() { QVERIFY(std::abs(::oklchColor(1, 0, 0, 0.5).alphaF() - 0.5) < tolerance); }

    // 18 roles, from background to sidebarBorder; every light and dark variant is fully opaque.
    void palette_hasEighteenNamedRolesInTableOrder()
    {
        const QList<AppPalette::Role> roles = AppPalette::allRoles();
        QCOMPARE(roles.size(), 18);
        QCOMPARE(AppPalette::roleName(roles.first()), QStringLiteral("background"));
        QCOMPARE(AppPalette::roleName(roles.last()), QStringLiteral("sidebarBorder"));
        for (auto role : roles) {
            QCOMPARE(AppPalette::color(role).light().alphaF(), 1.0f);
            QCOMPARE(AppPalette::color(role).dark().alphaF(), 1.0f);
        }
    }

    // Each variant equals oklchColor of its table values exactly, since QCOMPARE on QColor allows
    // no tolerance.
    void palette_variantsComeFromTheirOklchValues()
    {
        QCOMPARE(AppPalette::background().light(), ::oklchColor(1, 0, 0));
        QCOMPARE(AppPalette::background().dark(), ::oklchColor(0.145, 0, 0));
        QCOMPARE(AppPalette::popover().dark(), ::oklchColor(0.269, 0, 0));
        QCOMPARE(AppPalette::splitDivider().light(), ::oklchColor(0.8, 0, 0));
        QCOMPARE(AppPalette::syntaxAccent().dark(), ::oklchColor(0.488, 0.243, 264.376));
        // Built once: the same object every time.
        QCOMPARE(&AppPalette::border(), &AppPalette::border());
    }

    // pickVariant returns its first colour when given the dark application palette and its second
    // for the light one.
    void pickVariant_followsTheDrawnPalette()
    {
        const QColor dark(Qt::black);
        const QColor light(Qt::white);
        QCOMPARE(AppPalette::pickVariant(AppPalette::applicationPalette(true), dark, light), dark);
        QCOMPARE(AppPalette::pickVariant(AppPalette::applicationPalette(false), dark, light), light);
    }

    // resolve reads the palette of the widget it is given; a second argument sets the alpha of the
    // result, here 0.85.
    void resolve_usesTheWidgetsPalette()
    {
        QWidget w;
        w.setPalette(AppPalette::applicationPalette(true));
        QCOMPARE(AppPalette::accent().resolve(&w), AppPalette::accent().dark());
        w.setPalette(AppPalette::applicationPalette(false));
        QCOMPARE(AppPalette::accent().resolve(&w), AppPalette::accent().light());
        QVERIFY(std::abs(AppPalette::accent().resolve(&w, 0.85).alphaF() - 0.85) < tolerance);
    }

    void applicationPalette_mapsWindowAndText()
    {
        // Both modes are checked; text and window text share the foreground role.
        for (bool dark : {false, true}) {
            const QPalette p = AppPalette::applicationPalette(dark);
            QCOMPARE(p.color(QPalette::Window), AppPalette::background().variant(dark));
            QCOMPARE(p.color(QPalette::WindowText), AppPalette::foreground().variant(dark));
            QCOMPARE(p.color(QPalette::Text), AppPalette::foreground().variant(dark));
            QCOMPARE(p.color(QPalette::PlaceholderText), AppPalette::mutedForeground().variant(dark));
        }
    }

    // A styled field takes the input colour of the palette in force, and again when it changes.
    // A focus ring must be told from what it surrounds: 3:1 against every surface a control sits on.
    void focusRing_standsOutFromEverySurface_data()
    {
        // Eight surface roles times two modes gives sixteen rows, each named "role, mode". The
        // role travels as an int and is cast back in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("dark");
        for (const auto role :
             {AppPalette::Role::background, AppPalette::Role::card, AppPalette::Role::popover,
              AppPalette::Role::sidebar, AppPalette::Role::input, AppPalette::Role::muted,
              AppPalette::Role::accent, AppPalette::Role::selection}) {
            for (const bool dark : {false, true}) {
                const QString name = AppPalette::roleName(role) +
                                     (dark ? QStringLiteral(", dark") : QStringLiteral(", light"));
                QTest::newRow(qPrintable(name)) << int(role) << dark;
            }
        }
    }
    void focusRing_standsOutFromEverySurface()
    {
        QFETCH(int, role);
        QFETCH(bool, dark);
        QWidget widget;
        // The ring colour comes from the widget's palette, so the widget is given the palette of
        // the mode being tested.
        widget.setPalette(AppPalette::applicationPalette(dark));
        const QColor surface = AppPalette::color(AppPalette::Role(role)).variant(dark);
        const double ratio = TestSupport::contrastRatio(FocusRing::color(&widget), surface);
        // Fails below 3:1 and prints the ratio to two decimals.
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio, 'f', 2)));
    }

    // Red words ("Cancelled", an error's text, "Changed on disk") read at 4.5:1 on the surfaces they
    // sit on (the page, a card), in light as in dark; the system red (3.5:1 on white) stays for dots
    // and fills.
    void redText_readsOnEverySurface_data()
    {
        // Two surfaces times two modes gives four rows.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("dark");
        for (const auto role : {AppPalette::Role::background, AppPalette::Role::card}) {
            for (const bool dark : {false, true}) {
                const QString name = AppPalette::roleName(role) +
                                     (dark ? QStringLiteral(", dark") : QStringLiteral(", light"));
                QTest::newRow(qPrintable(name)) << int(role) << dark;
            }
        }
    }
    void redText_readsOnEverySurface()
    {
        QFETCH(int, role);
        QFETCH(bool, dark);
        const QColor surface = AppPalette::color(AppPalette::Role(role)).variant(dark);
        const double ratio = TestSupport::contrastRatio(AppPalette::systemRedText().variant(dark), surface);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
        // In dark mode the red used for text is the system red itself.
        QCOMPARE(AppPalette::systemRedText().dark(), AppPalette::systemRed().dark());
    }

    // The ring follows the keyboard: shown after Tab, gone after a click; text fields keep theirs.
    void focusRing_followsTheKeyboard()
    {
        QWidget window;
        auto* button = new QWidget(&window);
        button->setFocusPolicy(Qt::StrongFocus);
        auto* field = new QLineEdit(&window);
        // Keyboard mode is process-wide state, so it is forced off first; the Tab below is what
        // turns it on.
        FocusRing::setKeyboardMode(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Tab); // to the field
        QVERIFY(field->hasFocus());
        QVERIFY(FocusRing::isKeyboardMode());
        // A text field is asked about with Kind::textField; the ring follows focus, so the field
        // loses it once Tab moves on.
        QVERIFY(FocusRing::isShown(field, FocusRing::Kind::textField));
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        QVERIFY(FocusRing::isShown(button));
        QVERIFY(!FocusRing::isShown(field, FocusRing::Kind::textField));
        // A mouse click ends keyboard mode and hides the button's ring, yet a text field given
        // focus afterwards still shows its ring.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!FocusRing::isKeyboardMode());
        QVERIFY(!FocusRing::isShown(button));
        field->setFocus();
        QVERIFY(FocusRing::isShown(field, FocusRing::Kind::textField));
    }

    void fieldStyle_followsAppearanceChange()
    {
        // The application palette is global; the test sets light first and leaves it light at the
        // end.
        QApplication::setPalette(AppPalette::applicationPalette(false));
        QWidget window;
        auto* field = new QLineEdit(&window);
        FieldStyle::install(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Matches the "rgba(r,g,b," prefix only, so the alpha written in the stylesheet does not
        // matter.
        const auto rgba = [](const QColor& c) {
            return QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue());
        };
        QVERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
        QApplication::setPalette(AppPalette::applicationPalette(true));
        // The stylesheet is rewritten after the palette change is delivered, not during
        // setPalette, so the check polls.
        QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().dark())));
        QApplication::setPalette(AppPalette::applicationPalette(false));
        QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
    }
};

QTEST_MAIN(TestAppPalette)
#include "tst_apppalette.moc"
