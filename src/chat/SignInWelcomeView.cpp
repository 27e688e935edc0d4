/*
 * Builds the sign-in screen as one centred column and keeps its status and error lines in step
 * with the account store. The constructor lays out the title, text, button and two labels between
 * stretches, and wires the button to the store's signIn. Refresh reruns whenever the auth state or
 * the last error changes, and once at the end of the constructor so the first paint matches the
 * store.
 */
#include "chat/SignInWelcomeView.h"

#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "stores/KavriAccountStore.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SignInWelcomeView::SignInWelcomeView(const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_stores(stores),
      m_signIn(new QPushButton(QStringLiteral("Sign in with Google"), this)), m_status(new QLabel(this)),
      m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("SignInWelcomeView"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    // Stretches of 1 above and 2 below split the free space 1:2, so the content sits a third of
    // the way down.
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Sign in to Kavri"), this);
    title->setFont(UiFont::system(24, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text =
        new QLabel(QStringLiteral("Sign in to use Kavri credits for the agent's model calls."), this);
    text->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(8);
    m_signIn->setMinimumWidth(220);
    m_signIn->setFont(UiFont::system(13, QFont::Medium));
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);
    for (QLabel* label : {m_status, m_error}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // Plain text, so an error string from the store is shown as written and not read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setFont(UiFont::system(12));
        column->addWidget(label);
    }
    TextStyle::setForegroundLevel(m_status, AppPalette::ForegroundLevel::secondary);
    m_error->setObjectName(QStringLiteral("signInError"));
    TextStyle::setColor(m_error, AppPalette::destructive());
    column->addStretch(2);

    connect(m_signIn, &QPushButton::clicked, this, [this] { m_stores.account->signIn(); });
    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &SignInWelcomeView::refresh);
    connect(m_stores.account, &KavriAccountStore::lastErrorChanged, this, &SignInWelcomeView::refresh);
    refresh();
}

void SignInWelcomeView::refresh()
{
    // Only the signingIn state counts as waiting, and every other state hides the status line.
    const bool waiting = m_stores.account->authState() == KavriAccountStore::AuthState::signingIn;
    m_status->setText(waiting ? QStringLiteral("Finish signing in in your browser.") : QString());
    // A hidden label takes no room in the column, so no gap is left when there is nothing to say.
    m_status->setVisible(waiting);
    const std::optional<QString> error = m_stores.account->lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}
