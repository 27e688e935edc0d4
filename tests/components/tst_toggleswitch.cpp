/*
 * Checks that a ToggleSwitch in the application palette stands out from the window background,
 * both off and on, in the light and dark palettes. It also checks that focus given by Tab paints a
 * ring in the margin outside the track. Each test grabs the window's pixels under the toggle, so
 * the filled window background is part of the image. It then scans those pixels for the strongest
 * contrast against the palette's Window colour.
 */
#include "components/ToggleSwitch.h"
#include "support/ColourContrast.h"
#include "theme/AppPalette.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>

namespace {

using TestSupport::contrastRatio;

// What the window shows where `widget` is, background included.
QImage onScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

double strongestContrast(const QImage& image, const QColor& background)
{
    // Starting at 1.0 means an image with no pixels, or one with no pixel differing from the
    // background, yields exactly 1.0.
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    }
    return best;
}

} // namespace

class TestToggleSwitch : public QObject
{
    Q_OBJECT

private slots:
    void offSwitch_standsOutFromBackground_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void offSwitch_standsOutFromBackground()
    {
        QFETCH(bool, dark);
        QWidget window;
        window.setPalette(AppPalette::applicationPalette(dark));
        // Without a filled background the grab would not show the palette's Window colour behind
        // the toggle.
        window.setAutoFillBackground(true);
        auto* toggle = new ToggleSwitch(QStringLiteral("Sync"), &window);
        window.resize(80, 40);
        toggle->move(10, 8);
        window.show();
        const QColor background = window.palette().color(QPalette::Window);
        const QImage off = onScreen(toggle);
        // On failure the message names the background colour, telling which palette failed.
        QVERIFY2(strongestContrast(off, background) >= 3.0, qPrintable(background.name()));
        toggle->setChecked(true);
        QVERIFY(strongestContrast(onScreen(toggle), background) >= 3.0);
    }

    void keyboardFocus_drawsRing()
    {
        QWidget window;
        window.setPalette(AppPalette::applicationPalette(false));
        window.setAutoFillBackground(true);
        auto* toggle = new ToggleSwitch(QStringLiteral("Sync"), &window);
        window.resize(80, 40);
        toggle->move(10, 8);
        window.show();
        // The toggle only takes keyboard focus in an active window, so platforms that cannot
        // activate one skip the test.
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            QSKIP("This platform cannot activate a window");
        toggle->clearFocus();
        const QImage unfocused = onScreen(toggle);
        toggle->setFocus(Qt::TabFocusReason);
        QVERIFY(toggle->hasFocus());
        const QImage focused = onScreen(toggle);
        // The ring lies outside the track: the corner margin changes only with focus.
        const QColor background = window.palette().color(QPalette::Window);
        // A strip two pixels wide and four tall at the toggle's left edge around its middle; for a
        // toggle 24 tall, rows 10 to 13 in columns 0 and 1.
        const QRect ringBand(0, toggle->height() / 2 - 2, 2, 4);
        double before = 1.0, after = 1.0;
        for (int y = ringBand.top(); y <= ringBand.bottom(); ++y) {
            for (int x = ringBand.left(); x <= ringBand.right(); ++x) {
                before = std::max(before, contrastRatio(unfocused.pixelColor(x, y), background));
                after = std::max(after, contrastRatio(focused.pixelColor(x, y), background));
            }
        }
        // Unfocused, every strip pixel must give a ratio of exactly 1.0, so the margin stays empty
        // until focus arrives.
        QCOMPARE(before, 1.0);
        QVERIFY2(after >= 3.0, qPrintable(QString::number(after)));
    }
};

QTEST_MAIN(TestToggleSwitch)
#include "tst_toggleswitch.moc"
