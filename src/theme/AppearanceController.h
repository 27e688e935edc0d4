#pragma once

#include "theme/AppAppearance.h"

#include <QObject>

class AppSettings;
class DesktopAppearance;

// Applies the appearance to the application: the Fusion style (so our palette holds on every desktop)
// and the application palette built from AppPalette for the light or dark variant in effect. `system`
// follows the desktop's colour-scheme preference, live, as the desktop portal reports it.
//
// It never writes the preference: the settings screen does, and the start-up re-applies it.
class AppearanceController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceController)

public:
    AppearanceController(AppSettings& settings, DesktopAppearance& desktop, QObject* parent = nullptr);

    // Applies `appearance` to the application and every top-level window.
    void applyAppearance(AppAppearance appearance);
    // Reads "appearance.preference" and applies it.
    void applyStoredAppearance();

    // The appearance last applied (system until the first apply).
    AppAppearance appearance() const { return m_appearance; }
    // Whether the dark variant is in effect now.
    bool isDark() const { return m_isDark; }
    // The desktop's reduce-motion setting, for views that animate.
    bool reduceMotion() const;

    // Whether `appearance` draws dark when the desktop prefers dark or not.
    static bool resolvesToDark(AppAppearance appearance, bool desktopPrefersDark);

Q_SIGNALS:
    // The variant in effect changed (after the palette has been applied).
    void darkChanged(bool isDark);
    void reduceMotionChanged(bool reduceMotion);

private:
    void applyPalette(bool dark);

    AppSettings& m_settings;
    DesktopAppearance& m_desktop;
    AppAppearance m_appearance = AppAppearance::system;
    bool m_isDark = false;
    bool m_applied = false;
};
