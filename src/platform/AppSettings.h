#pragma once

#include "platform/Setting.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

// The user settings ("user defaults"): one facade over QSettings, created once by the application and
// handed to every store that persists something. Keys are the dotted names of SettingsKeys, stored
// flat (never as groups). Structured values are stored as JSON text by their owners.
//
// INI files do not keep value types: a value written as a number or flag reads back as text. The typed
// readers below therefore accept the text forms QSettings writes ("true", "0.4").
//
// Secrets (provider keys, auth tokens) never go here.
//
// The file is read only when a regular file of at most `fileLimit` bytes stands at its path (opened as
// RegularFile opens a workspace file, so a pipe put there never blocks the start) or nothing does; any
// other thing there is left untouched, and the settings of this run are kept in memory only.
class AppSettings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettings)

public:
    // Larger than any settings file of ours: something else put at its name.
    static constexpr qint64 fileLimit = qint64(4) << 20;

    // The user's settings file (~/.config/Kavri/Kavri.conf, following XDG_CONFIG_HOME).
    explicit AppSettings(QObject* parent = nullptr);
    // A settings file at an explicit path (tests, tools).
    explicit AppSettings(const QString& iniPath, QObject* parent = nullptr);
    ~AppSettings() override;

    bool contains(QAnyStringView key) const;
    QVariant value(QAnyStringView key) const;
    void setValue(QAnyStringView key, const QVariant& value);
    void remove(QAnyStringView key);

    // The value when it is stored as text (or as anything QSettings reads back as text).
    std::optional<QString> string(QAnyStringView key) const;
    // The value read as a flag ("true"/"false"/"1"/"0"); nullopt when absent or not a flag.
    std::optional<bool> flag(QAnyStringView key) const;
    // The value read as a finite number; nullopt when absent or not a number.
    std::optional<double> number(QAnyStringView key) const;

    // A typed setting: its stored value read with its type, else its fallback.
    bool value(const Setting<bool>& setting) const { return flag(setting.key).value_or(setting.fallback); }
    double value(const Setting<double>& setting) const
    {
        return number(setting.key).value_or(setting.fallback);
    }
    QString value(const Setting<QString>& setting) const
    {
        return string(setting.key).value_or(setting.fallback);
    }
    template <class T> void setValue(const Setting<T>& setting, const std::type_identity_t<T>& value)
    {
        setValue(setting.key, QVariant::fromValue(value));
    }

    void sync();
    // From holdWrites() until releaseWrites(), changes are read back at once but reach the file only
    // when released (or when the settings are destroyed). Writing the file takes a lock file and a
    // saved copy, each flushed to disk: start-up holds its writes until the window is on screen.
    void holdWrites();
    void releaseWrites();
    QString fileName() const;
    // False when the file could not be taken (see above): nothing is read from it or written to it.
    bool usesFile() const { return m_settings != nullptr; }

Q_SIGNALS:
    // Any key written or removed through this facade.
    void valueChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `m_fileName` may be handed to QSettings, which opens it with a blocking open.
    bool fileUsable() const;

    QString m_fileName;
    std::unique_ptr<QSettings> m_settings;
    // The settings of this run when there is no file to keep them.
    QVariantMap m_inMemory;
    bool m_writesHeld = false;
    bool m_writeHeldBack = false;
};
