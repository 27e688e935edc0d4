#include "sidebar/SidebarAccount.h"

#include <array>

namespace {

class StoreSidebarAccount final : public SidebarAccount
{
public:
    explicit StoreSidebarAccount(KavriAccountStore& store) : m_store(store)
    {
        connect(&store, &KavriAccountStore::authStateChanged, this, &SidebarAccount::changed);
        connect(&store, &KavriAccountStore::userEmailChanged, this, &SidebarAccount::changed);
    }

    AuthState authState() const override { return m_store.authState(); }
    std::optional<QString> userEmail() const override { return m_store.userEmail(); }
    bool hasAuthClient() const override { return m_store.hasAuthClient(); }
    void signIn() override { m_store.signIn(); }

    void signOut(std::function<void()> done) override
    {
        if (!m_store.hasAuthClient()) {
            // The store does nothing without a client: the sign-out has returned already.
            if (done)
                done();
            return;
        }
        // The store reports the end of a sign-out only through its state: success leaves the
        // signed-in state, failure records an error (after clearing the previous one). The watch is
        // held by the store, not by this object, so it outlives whatever view started it.
        KavriAccountStore* store = &m_store;
        auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        auto finished = std::make_shared<bool>(false);
        auto finish = [connections, finished, done] {
            if (*finished)
                return;
            *finished = true;
            for (const QMetaObject::Connection& c : *connections)
                QObject::disconnect(c);
            if (done)
                done();
        };
        (*connections)[0] = connect(store, &KavriAccountStore::authStateChanged, store, [store, finish] {
            if (store->authState() != AuthState::signedIn)
                finish();
        });
        (*connections)[1] = connect(store, &KavriAccountStore::lastErrorChanged, store, [store, finish] {
            if (store->lastError())
                finish();
        });
        store->signOut();
    }

private:
    KavriAccountStore& m_store;
};

} // namespace

std::unique_ptr<SidebarAccount> SidebarAccount::forStore(KavriAccountStore& store)
{
    return std::make_unique<StoreSidebarAccount>(store);
}
