/*
 * Tests AppAppearance parsing and AppearanceController against a real QApplication. The tests
 * cover the order and raw strings of the cases, and how stored preference strings map to an
 * appearance. They also cover how applying an appearance sets a Fusion-based proxy style and the
 * application palette, when darkChanged fires, and how the system choice follows a fake desktop
 * portal. Each test gets a fresh AppSettings over an ini file in one temporary directory, made in
 * init and removed in cleanup. Most tests build DesktopAppearance on a connection named "none";
 * with it, the system choice comes out light, as darkToSystem_followsALightDesktopAtOnce shows.
 */
#include "platform/AppSettings.h"
#include "platform/DesktopAppearance.h"
#include "platform/SettingsKeys.h"
#include "support/FakeDesktopPortal.h"
#include "theme/AppAppearance.h"
#include "theme/AppPalette.h"
#include "theme/AppStyle.h"
#include "theme/AppearanceController.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// QTest::addColumn needs a registered metatype, so without this the optional column in
// storedPreference_data would not compile.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The portal key the live test writes: in these tests a colour-scheme of 1 leads to a dark
// application and 2 to a light one.
const QString appearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Dark is judged only by the application palette's Window colour matching the dark background
// variant; any other colour counts as light.
bool applicationIsDark()
{
    return QApplication::palette().color(QPalette::Window) == AppPalette::background().dark();
}
} // namespace

class TestAppearanceController : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole test object; every test's settings file is the same path inside
    // it.
    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;

private slots:
    // init runs before each test function and each data row, so every row starts from a settings
    // object with nothing stored.
    void init() { m_settings = std::make_unique<AppSettings>(m_dir.filePath(QStringLiteral("s.ini"))); }
    void cleanup()
    {
        // The settings object is destroyed before its file is removed, so the next init opens an
        // empty file and no value from this test leaks into the next.
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("s.ini")));
    }

    void cases_inOrderWithRawValues()
    {
        // The order is fixed: system, then light, then dark.
        const auto all = AppAppearances::allCases();
        QCOMPARE(all.size(), 3);
        QCOMPARE(AppAppearances::rawValue(all[0]), QStringLiteral("system"));
        QCOMPARE(AppAppearances::rawValue(all[1]), QStringLiteral("light"));
        QCOMPARE(AppAppearances::rawValue(all[2]), QStringLiteral("dark"));
    }

    // Matching is exact: a capitalised, padded or empty string falls back to system, as a missing
    // key does.
    void storedPreference_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<AppAppearance>("expected");
        QTest::newRow("absent") << std::optional<QString>() << AppAppearance::system;
        QTest::newRow("system") << std::optional<QString>(QStringLiteral("system")) << AppAppearance::system;
        QTest::newRow("light") << std::optional<QString>(QStringLiteral("light")) << AppAppearance::light;
        QTest::newRow("dark") << std::optional<QString>(QStringLiteral("dark")) << AppAppearance::dark;
        QTest::newRow("capitalised") << std::optional<QString>(QStringLiteral("Dark"))
                                     << AppAppearance::system;
        QTest::newRow("padded") << std::optional<QString>(QStringLiteral(" light")) << AppAppearance::system;
        QTest::newRow("empty") << std::optional<QString>(QString()) << AppAppearance::system;
    }
    void storedPreference()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(AppAppearance, expected);
        QCOMPARE(AppAppearances::fromStoredPreference(stored), expected);
        // Only a present value is written, so the "absent" row checks the path where the key was
        // never set.
        if (stored)
            m_settings->setValue(SettingsKeys::appearancePreference, *stored);
        // Reading through the settings must agree with parsing the raw value directly.
        QCOMPARE(AppAppearances::storedPreference(*m_settings), expected);
    }

    // Light is applied first and yields no signal, so the single darkChanged counted comes from
    // the switch to dark, and a second dark adds none.
    void apply_setsFusionAndThePalette()
    {
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
        AppearanceController controller(*m_settings, desktop);
        QSignalSpy spy(&controller, &AppearanceController::darkChanged);
        controller.applyAppearance(AppAppearance::light);
        QVERIFY(!applicationIsDark());
        controller.applyAppearance(AppAppearance::dark);
        QVERIFY(applicationIsDark());
        QVERIFY(controller.isDark());
        // The application style must be a QProxyStyle whose base is Fusion; the name is lowercased
        // because style names differ in case.
        auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style && style->baseStyle());
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(spy.count(), 1);
        controller.applyAppearance(AppAppearance::dark);
        QCOMPARE(spy.count(), 1); // no change, no signal
    }

    // The extension arrows a menu bar makes at once are read when first drawn, and are Fusion's own,
    // in either direction.
    void appStyle_extensionArrowsAreFusions()
    {
        // Both toolbar extension pixmaps are checked in both layout directions, at 12, 16 and 32
        // pixels and again at device ratio 2, against a Fusion style made fresh from the factory.
        AppStyle style;
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                QStyleOption option;
                option.direction = direction;
                const QIcon ours = style.standardIcon(which, &option);
                const QIcon theirs = fusion->standardIcon(which, &option);
                QVERIFY(!ours.isNull());
                QCOMPARE(ours.availableSizes(), theirs.availableSizes());
                for (const int side : {12, 16, 32}) {
                    QCOMPARE(ours.pixmap(side, side).toImage(), theirs.pixmap(side, side).toImage());
                    QCOMPARE(ours.pixmap(QSize(side, side), 2.0).toImage(),
                             theirs.pixmap(QSize(side, side), 2.0).toImage());
                }
            }
        }
        // A copy of the icon draws the same.
        const QIcon copy = QIcon(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
        // An icon copied through QIcon must render the same 16-pixel image as Fusion's own.
        QCOMPARE(copy.pixmap(16, 16).toImage(),
                 fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage());
    }

    // applyStoredAppearance reads the setting at call time, so a changed value takes effect only
    // when it is called again.
    void applyStored_readsThePreference()
    {
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
        AppearanceController controller(*m_settings, desktop);
        m_settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
        controller.applyStoredAppearance();
        QCOMPARE(controller.appearance(), AppAppearance::dark);
        QVERIFY(applicationIsDark());
        m_settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
        controller.applyStoredAppearance();
        QVERIFY(!applicationIsDark());
    }

    void system_followsTheDesktopLive()
    {
        FakeDesktopPortal portal;
        // The fake portal must start, or the session-bus test cannot run.
        QVERIFY(portal.start());
        portal.setValue(appearanceNs, colorScheme, uint(1));
        // The DesktopAppearance here is on the session bus, where the fake portal answers, not on
        // the "none" connection.
        DesktopAppearance desktop(QDBusConnection::sessionBus(), 2000);
        AppearanceController controller(*m_settings, desktop);

        controller.applyAppearance(AppAppearance::system);
        QVERIFY(applicationIsDark());

        // The portal's change reaches DesktopAppearance asynchronously, so QTRY_VERIFY polls until
        // prefersDark flips. The palette is then checked at once, which shows the controller
        // follows the desktop as soon as prefersDark changes.
        portal.setValue(appearanceNs, colorScheme, uint(2), true);
        QTRY_VERIFY(!desktop.prefersDark());
        QVERIFY(!applicationIsDark());

        // A fixed choice ignores the desktop.
        controller.applyAppearance(AppAppearance::light);
        // With light fixed, the desktop turning dark still reaches DesktopAppearance but must not
        // change the palette.
        portal.setValue(appearanceNs, colorScheme, uint(1), true);
        QTRY_VERIFY(desktop.prefersDark());
        QVERIFY(!applicationIsDark());
    }

    void darkToSystem_followsALightDesktopAtOnce()
    {
        // On this connection the system choice resolves to light, so leaving dark for system must
        // turn the palette light with no waiting.
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
        AppearanceController controller(*m_settings, desktop);
        controller.applyAppearance(AppAppearance::dark);
        QVERIFY(applicationIsDark());
        controller.applyAppearance(AppAppearance::system);
        QVERIFY(!applicationIsDark());
    }

    void apply_clearsAWindowsOwnPalette()
    {
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
        AppearanceController controller(*m_settings, desktop);
        // The window sets its own red Window colour before the appearance is applied; the apply
        // must override it, fill the background and leave translucency off.
        QWidget window;
        QPalette own;
        own.setColor(QPalette::Window, Qt::red);
        window.setPalette(own);
        window.show();
        controller.applyAppearance(AppAppearance::dark);
        QCOMPARE(window.palette().color(QPalette::Window), AppPalette::background().dark());
        QVERIFY(window.autoFillBackground());
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    }

    // The window's content applies the stored appearance right after its first frame: the same
    // appearance again must neither repaint the window nor send a palette change through it.
    void reapplyingTheSameAppearance_leavesTheWindowAlone()
    {
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("none")), 0);
        AppearanceController controller(*m_settings, desktop);
        QWidget window;
        QWidget child(&window);
        window.resize(200, 100);
        window.show();
        // The window must be exposed first, so the repaints counted below come from the apply and
        // not from the first show.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        controller.applyAppearance(AppAppearance::dark);
        QVERIFY(window.autoFillBackground());
        // Events posted by the first apply are flushed before the counter is installed, so only
        // the second apply's events are counted.
        QCoreApplication::sendPostedEvents();
        RepaintCounter counter;
        window.installEventFilter(&counter);
        child.installEventFilter(&counter);

        controller.applyAppearance(AppAppearance::dark);
        // Only the window's pending UpdateRequest is flushed; reapplying dark must have produced
        // none of the counted events.
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        QCOMPARE(counter.count, 0);
        QCOMPARE(window.palette().color(QPalette::Window), AppPalette::background().dark());

        // A real change, dark to light, must produce counted events and reach the child's palette.
        controller.applyAppearance(AppAppearance::light);
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        QVERIFY(counter.count > 0);
        QCOMPARE(child.palette().color(QPalette::Window), AppPalette::background().light());
    }

private:
    // Counts update, paint and both palette-change events on the widgets it filters; returning
    // false lets every event through unchanged.
    struct RepaintCounter final : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            switch (event->type()) {
            case QEvent::UpdateRequest:
            case QEvent::Paint:
            case QEvent::PaletteChange:
            case QEvent::ApplicationPaletteChange:
                ++count;
                break;
            default:
                break;
            }
            return false;
        }
    };
};

// QTEST_MAIN creates a QApplication here, which the widget and style tests need.
QTEST_MAIN(TestAppearanceController)
#include "tst_appearancecontroller.moc"
