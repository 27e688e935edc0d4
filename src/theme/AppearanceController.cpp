#include "theme/AppearanceController.h"

#include "platform/DesktopAppearance.h"
#include "theme/AppPalette.h"
#include "theme/AppStyle.h"

#include <QApplication>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

AppearanceController::AppearanceController(AppSettings& settings, DesktopAppearance& desktop, QObject* parent)
    : QObject(parent), m_settings(settings), m_desktop(desktop)
{
    connect(&m_desktop, &DesktopAppearance::prefersDarkChanged, this, [this](bool prefersDark) {
        if (m_applied && m_appearance == AppAppearance::system)
            applyPalette(prefersDark);
    });
    connect(&m_desktop, &DesktopAppearance::reduceMotionChanged, this,
            &AppearanceController::reduceMotionChanged);
}

bool AppearanceController::reduceMotion() const
{
    return m_desktop.reduceMotion();
}

bool AppearanceController::resolvesToDark(AppAppearance appearance, bool desktopPrefersDark)
{
    switch (appearance) {
    case AppAppearance::system:
        return desktopPrefersDark;
    case AppAppearance::light:
        return false;
    case AppAppearance::dark:
        return true;
    }
    return false;
}

void AppearanceController::applyAppearance(AppAppearance appearance)
{
    m_appearance = appearance;
    m_applied = true;
    applyPalette(resolvesToDark(appearance, m_desktop.prefersDark()));
}

void AppearanceController::applyStoredAppearance()
{
    applyAppearance(AppAppearances::storedPreference(m_settings));
}

void AppearanceController::applyPalette(bool dark)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    // Applying what is already applied changes nothing: no palette change travels through the
    // widgets and no window is painted again (the apply when the window's content is first shown
    // comes right after its first frame).
    const QPalette palette = AppPalette::applicationPalette(dark);
    const bool paletteChanged = QApplication::palette() != palette;
    if (paletteChanged) {
        QApplication::setPalette(palette);
        QToolTip::setPalette(palette);
    }

    // Every window loses a palette of its own so it inherits the application's, and paints its
    // background opaquely in the palette background.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue; // menus and tool tips follow the application palette by themselves
        if (!paletteChanged && !window->testAttribute(Qt::WA_SetPalette) &&
            !window->testAttribute(Qt::WA_TranslucentBackground) && window->autoFillBackground())
            continue;
        window->setPalette(QPalette());
        window->setAttribute(Qt::WA_TranslucentBackground, false);
        window->setAutoFillBackground(true);
        window->update();
    }

    const bool changed = dark != m_isDark;
    m_isDark = dark;
    if (changed)
        Q_EMIT darkChanged(dark);
}
