#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class KavriAccountStore;
class SettingsRows;

// The settings screen's account rows: whether hosted sign-in exists in this build, the sign-in state,
// the balance with "Refresh" and "Add Balance", and the last error. Rebuilt from the store whenever
// one of its values changes.
class AccountSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountSection)

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    AccountSection(KavriAccountStore& account, UrlOpener openURL, QWidget* parent = nullptr);

    SettingsRows* rows() const { return m_rows; }

private:
    void rebuild();

    KavriAccountStore& m_account;
    UrlOpener m_openURL;
    SettingsRows* m_rows;
};
