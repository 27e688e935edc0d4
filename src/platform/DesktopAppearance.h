#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

// What the desktop says about appearance: whether it prefers a dark colour scheme and whether it asks
// for reduced motion. Read from the XDG desktop portal's Settings interface on the session bus
// (namespace "org.freedesktop.appearance", keys "color-scheme" and "reduced-motion"; GNOME's
// "enable-animations" when the portal has no reduced-motion key) and kept current through the
// portal's SettingChanged signal. With no bus or no portal the desktop counts as light, with motion on.
class DesktopAppearance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopAppearance)

public:
    // Reads through the session bus.
    explicit DesktopAppearance(QObject* parent = nullptr);
    // Reads through `bus`; the first read waits at most `timeoutMs` and otherwise arrives later.
    DesktopAppearance(const QDBusConnection& bus, int timeoutMs, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    bool prefersDark() const { return m_prefersDark; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Interprets the portal's values (exposed for tests): "color-scheme" 1 means dark; 0 (no
    // preference) and 2 (light) mean light.
    static bool colorSchemeIsDark(const QVariant& value);

Q_SIGNALS:
    void prefersDarkChanged(bool prefersDark);
    void reduceMotionChanged(bool reduceMotion);

private Q_SLOTS:
    // QtDBus can only connect bus signals to slots named by signature.
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void readAll(int timeoutMs);
    void readLater(const QString& nameSpace, const QString& key);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);
    void setPrefersDark(bool dark);
    void setReduceMotion(bool reduce);

    QDBusConnection m_bus;
    bool m_prefersDark = false;
    bool m_reduceMotion = false;
    // Which source decides reduced motion: the portal's own key wins over GNOME's once seen.
    bool m_hasReducedMotionKey = false;
};
