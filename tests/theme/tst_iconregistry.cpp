/*
 * Tests IconRegistry, which maps symbol names to SVG resources and renders them tinted at a given
 * size and device ratio. The tests check that each name the views use has a resource and renders a
 * 24-pixel image whose fully opaque pixels carry exactly the tint. They also cover one name
 * remapped to a different file, tint alpha, rendering at device ratio 2, and an unknown name
 * giving a null pixmap and an empty path while logging a single message for two requests.
 */
#include "support/TestSupport.h"
#include "theme/IconRegistry.h"

#include <QFile>
#include <QImage>
#include <QTest>

class TestIconRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Every symbol name the views use has an icon that renders.
    void everyUsedSymbolRenders_data()
    {
        QTest::addColumn<QString>("name");
        // The names the views use; one row is made per name.
        const QStringList used = {"arrow.down",
                                  "arrow.turn.down.right",
                                  "arrow.up",
                                  "bubble.left.and.text.bubble.right",
                                  "checkmark",
                                  "checkmark.circle.fill",
                                  "chevron.down",
                                  "chevron.left",
                                  "chevron.right",
                                  "chevron.up",
                                  "circle",
                                  "clock",
                                  "clock.arrow.circlepath",
                                  "command",
                                  "creditcard",
                                  "curlybraces",
                                  "doc",
                                  "doc.richtext",
                                  "doc.text",
                                  "doc.text.magnifyingglass",
                                  "exclamationmark",
                                  "exclamationmark.circle",
                                  "exclamationmark.triangle",
                                  "externaldrive",
                                  "film",
                                  "folder",
                                  "folder.badge.gearshape",
                                  "gearshape",
                                  "info.circle",
                                  "key",
                                  "list.bullet",
                                  "magnifyingglass",
                                  "nosign",
                                  "pause.fill",
                                  "person.crop.circle",
                                  "photo",
                                  "play.fill",
                                  "plus",
                                  "rectangle.leftthird.inset.filled",
                                  "rectangle.portrait.and.arrow.right",
                                  "shippingbox",
                                  "sidebar.left",
                                  "slider.horizontal.3",
                                  "sparkle",
                                  "sparkles",
                                  "square.grid.2x2",
                                  "square.on.square",
                                  "stop.circle",
                                  "stop.fill",
                                  "terminal",
                                  "waveform",
                                  "waveform.circle",
                                  "wrench.and.screwdriver",
                                  "xmark",
                                  "xmark.circle.fill"};
        // The registry must hold exactly as many names as this list, so a symbol added to one and
        // not the other fails here.
        QCOMPARE(IconRegistry::symbolNames().size(), used.size());
        for (const QString& name : used)
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyUsedSymbolRenders()
    {
        QFETCH(QString, name);
        const QString path = IconRegistry::resourcePath(name);
        // The mapped resource must exist before rendering is checked.
        QVERIFY(QFile::exists(path));
        // 24 logical pixels at ratio 1.0 gives a 24×24 image in the requested colour.
        const QImage image = IconRegistry::pixmap(name, 24, QColor(10, 120, 200), 1.0).toImage();
        QCOMPARE(image.size(), QSize(24, 24));
        // Only fully opaque pixels are counted and checked for the exact tint, since antialiased
        // edges blend it with transparency.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    ++opaque;
                    // Tinted: fully covered pixels carry exactly the requested colour.
                    QCOMPARE(c.rgb(), QColor(10, 120, 200).rgb());
                }
            }
        }
        // More than five opaque pixels means the shape actually drew; the failing name is printed.
        QVERIFY2(opaque > 5, qPrintable(name));
    }

    // Symbols whose literal shape belongs to another platform map to what a Linux user recognises.
    void platformSymbols_mapToLinuxShapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // "command" maps to the keyboard icon rather than to a file named after the symbol.
        QTest::newRow("command key") << "command"
                                     << ":/icons/keyboard.svg";
    }
    void platformSymbols_mapToLinuxShapes()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(IconRegistry::resourcePath(name), file);
    }

    void tint_followsTheColourAndItsAlpha()
    {
        // Pixel (12,12) is the centre of the 24-pixel stop.fill shape and is sampled in both
        // renders.
        const QImage white = IconRegistry::pixmap(QStringLiteral("stop.fill"), 24, Qt::white).toImage();
        const QImage half =
            IconRegistry::pixmap(QStringLiteral("stop.fill"), 24, QColor(255, 0, 0, 128)).toImage();
        QCOMPARE(white.pixelColor(12, 12), QColor(Qt::white));
        QCOMPARE(half.pixelColor(12, 12).red(), 255);
        // Alpha 128 may come back as 127 or 129 after premultiplied rounding, hence the tolerance
        // of 1.
        QVERIFY(std::abs(half.pixelColor(12, 12).alpha() - 128) <= 1);
    }

    void highDensity_rendersMorePixels()
    {
        // 14 logical pixels at ratio 2.0 gives a 28×28 device-pixel pixmap that keeps the ratio.
        const QPixmap pm = IconRegistry::pixmap(QStringLiteral("xmark"), 14, Qt::black, 2.0);
        QCOMPARE(pm.size(), QSize(28, 28));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
    }

    void unknownName_givesNothingAndLogsOnce()
    {
        // captureLog collects messages until releaseLog; two requests for the same unknown name
        // leave exactly one line.
        TestSupport::captureLog();
        QVERIFY(IconRegistry::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
        QVERIFY(IconRegistry::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
        QCOMPARE(TestSupport::capturedLog(),
                 QStringList{QStringLiteral("No icon for the symbol name no.such.symbol")});
        TestSupport::releaseLog();
        QVERIFY(IconRegistry::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    }
};

QTEST_MAIN(TestIconRegistry)
#include "tst_iconregistry.moc"
