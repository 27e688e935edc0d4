#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DelayedJob;
class ManualTimers;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QLabel;
class SettingsRow;
class SettingsSecretField;
class SettingsStatusPill;

// The settings row through which the user enters one provider's API key: whether a usable key is
// stored, a link to the provider's key page, and the masked field. After each change of the key it
// briefly says "Saved · engine restarting…", timed to the key store's own quiet period before it
// restarts the engine; the hint fades in and out, or comes and goes at once under reduce motion. The
// field writes through the caller's setter on every keystroke.
class ProviderKeyRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderKeyRow)

public:
    struct Config
    {
        QString title;
        QString subtitle;
        QString placeholder;
        QUrl keyURL;
        bool isEnabled = true;
    };
    using KeySetter = std::function<void(const QString& text)>;
    using UrlOpener = std::function<void(const QUrl& url)>;

    static constexpr int kShowAfterMs = 750;
    static constexpr int kHideAfterMs = 2000;
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeOutMs = 300;

    ProviderKeyRow(const Config& config, KeySetter setKey, UrlOpener openURL, QWidget* parent = nullptr);

    // The store's key as it is now, and whether it is usable. A change of the text restarts the hint
    // (the first value shown is no change).
    void setKey(const QString& text, bool isConnected);
    // Why the key store could not keep the key, shown in the row until it is stored; none once it is.
    void setStoreError(const std::optional<QString>& reason);
    // Restarts the hint schedule: shown after the quiet period, hidden two seconds later.
    void showSavedHint();

    bool isHintShown() const { return m_showSaved; }
    // How much of the hint shows now (0 while hidden), and whether it is fading in or out.
    qreal hintOpacity() const;
    bool isHintFading() const;
    void setHintTimings(int showAfterMs, int hideAfterMs);
    void setHintTimers(ManualTimers* timers); // later hints wait for `timers`

    SettingsRow* row() const { return m_row; }
    SettingsSecretField* field() const { return m_field; }
    SettingsStatusPill* pill() const { return m_pill; }
    QLabel* hint() const { return m_hint; }
    QWidget* keyLink() const { return m_link; }

private:
    void setHintShown(bool shown);

    KeySetter m_setKey;
    UrlOpener m_openURL;
    QUrl m_keyURL;
    QString m_keyText;
    QString m_subtitle;
    std::optional<QString> m_storeError;
    bool m_hasKeyText = false;
    bool m_showSaved = false;

    SettingsRow* m_row;
    QLabel* m_hint;
    SettingsStatusPill* m_pill;
    QWidget* m_link;
    SettingsSecretField* m_field;
    DelayedJob* m_showJob;
    DelayedJob* m_hideJob;
    QGraphicsOpacityEffect* m_hintOpacity;
    QPropertyAnimation* m_hintFade;
    bool m_reduceMotion = false;
};
