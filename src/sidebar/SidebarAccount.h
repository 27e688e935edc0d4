#pragma once

#include "stores/KavriAccountStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the account popover uses of the hosted account, so the popover can be shown and driven
// against any account (forStore gives the real one). Lives on the UI thread.
class SidebarAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarAccount)

public:
    using AuthState = KavriAccountStore::AuthState;

    explicit SidebarAccount(QObject* parent = nullptr) : QObject(parent) {}

    virtual AuthState authState() const = 0;
    virtual std::optional<QString> userEmail() const = 0;
    virtual bool hasAuthClient() const = 0;
    // Starts the browser sign-in; the outcome shows only in the state.
    virtual void signIn() = 0;
    // Signs out; `done` runs once on the UI thread when the sign-out has returned, whether it
    // succeeded or not. It must not rely on this object or on any view still existing by then.
    virtual void signOut(std::function<void()> done) = 0;

    // The popover's view of `store`; the result must not outlive the store.
    static std::unique_ptr<SidebarAccount> forStore(KavriAccountStore& store);

Q_SIGNALS:
    // The state or the e-mail address changed.
    void changed();
};
