/*
 * Rebuilds the account rows from scratch whenever one of five store signals fires: the rows are
 * cleared, then one set is added per auth state, plus a last-error row when the store holds an
 * error. Buttons call straight back into the store to sign in, cancel, sign out or refresh. The
 * "Add Balance" link opens the configured account page through the injected opener, only when that
 * page passes the secure-or-loopback check. The section keeps no state of its own between
 * rebuilds.
 */
#include "settings/AccountSection.h"

#include "settings/SettingsLink.h"

#include "components/BusyIndicator.h"
#include "platform/SecureAddress.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRows.h"
#include "stores/AppConfig.h"
#include "stores/KavriAccountStore.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The box is created without a parent, like the other row controls in rebuild, and is handed to
// the row that shows it.
QWidget* busyWithCancel(KavriAccountStore& account)
{
    // A browser sign-in gives no signal when the user closes its tab, so the wait can always be left.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new BusyIndicator(16, box));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
    // The store is the connection's context, so the connection ends when the button or the store
    // is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, &account, [&account] { account.cancelSignIn(); });
    layout->addWidget(cancel);
    return box;
}

} // namespace

AccountSection::AccountSection(KavriAccountStore& account, UrlOpener openURL, QWidget* parent)
    : QWidget(parent), m_account(account), m_openURL(std::move(openURL)), m_rows(new SettingsRows(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rows);
    // All five signals lead to the same rebuild, so a change to the balance alone rebuilds every
    // row.
    for (auto signal : {&KavriAccountStore::authStateChanged, &KavriAccountStore::userEmailChanged,
                        &KavriAccountStore::balanceChanged, &KavriAccountStore::isRefreshingBalanceChanged,
                        &KavriAccountStore::lastErrorChanged})
        connect(&m_account, signal, this, &AccountSection::rebuild);
    rebuild();
}

void AccountSection::rebuild()
{
    // Cleared first so the rebuilt rows replace the old ones rather than being appended.
    m_rows->clear();
    const QString account = QStringLiteral("Kavri account");
    using State = KavriAccountStore::AuthState;
    // Without an auth client the state is never consulted; only the "not configured" row, plus any
    // error, is shown.
    if (!m_account.hasAuthClient()) {
        m_rows->addRow(
            new SettingsRow(account, QStringLiteral("Sign-in is not configured for this build."), nullptr));
    } else {
        switch (m_account.authState()) {
        case State::loading: {
            m_rows->addRow(
                new SettingsRow(account, QStringLiteral("Restoring session..."), new BusyIndicator(16)));
            break;
        }
        case State::signedOut: {
            auto* signIn = new QPushButton(QStringLiteral("Sign in with Google"));
            connect(signIn, &QPushButton::clicked, &m_account, [this] { m_account.signIn(); });
            m_rows->addRow(new SettingsRow(
                account, QStringLiteral("Sign in to use Kavri credits and hosted models."), signIn));
            break;
        }
        case State::signingIn:
            m_rows->addRow(new SettingsRow(account, QStringLiteral("Opening Google sign-in."),
                                           busyWithCancel(m_account)));
            break;
        case State::signedIn: {
            auto* signOut = new QPushButton(QStringLiteral("Sign out"));
            connect(signOut, &QPushButton::clicked, &m_account, [this] { m_account.signOut(); });
            // With no email known, the subtitle falls back to the account title.
            m_rows->addRow(new SettingsRow(QStringLiteral("Signed in"),
                                           m_account.userEmail().value_or(account), signOut));

            auto* balance = new QWidget;
            auto* controls = new QHBoxLayout(balance);
            controls->setContentsMargins(0, 0, 0, 0);
            controls->setSpacing(10);
            auto* amount = new QLabel(m_account.balanceText(), balance);
            amount->setTextFormat(Qt::PlainText);
            amount->setFont(UiFont::system(13, QFont::Medium));
            TextStyle::setColor(amount, AppPalette::foreground());
            controls->addWidget(amount);
            auto* refresh = new QPushButton(QStringLiteral("Refresh"), balance);
            // Disabled while a refresh runs; the end of the refresh emits
            // isRefreshingBalanceChanged, whose rebuild enables it again.
            refresh->setEnabled(!m_account.isRefreshingBalance());
            connect(refresh, &QPushButton::clicked, &m_account, [this] { m_account.refreshBalance(); });
            controls->addWidget(refresh);
            auto* add = new SettingsLink(QStringLiteral("Add Balance"), balance);
            // The account page comes from configuration: open it only where a browser may safely go.
            const QUrl page = m_account.config().accountURL;
            // The page is captured by value, so a click uses the URL read at the last rebuild,
            // checked again before opening.
            add->setEnabled(SecureAddress::isSecureOrLoopback(page));
            connect(add, &SettingsLink::clicked, this, [this, page] {
                // An empty opener is skipped, since calling an empty std::function throws.
                if (m_openURL && SecureAddress::isSecureOrLoopback(page))
                    m_openURL(page);
            });
            controls->addWidget(add);
            m_rows->addRow(new SettingsRow(QStringLiteral("Balance"),
                                           QStringLiteral("Used when Model Access is set to Kavri credits."),
                                           balance));
            break;
        }
        }
    }
    // Appended after whichever rows were built, including the not-configured case.
    if (const auto error = m_account.lastError())
        m_rows->addRow(new SettingsRow(QStringLiteral("Last error"), *error, nullptr));
}
