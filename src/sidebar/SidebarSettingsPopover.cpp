#include "sidebar/SidebarSettingsPopover.h"

#include "components/ViewFlag.h"
#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "stores/KavriAccountStore.h"

#include <QVBoxLayout>

SidebarSettingsPopover::SidebarSettingsPopover(ViewFlag& isPresented, std::function<void()> onShowSettings,
                                               const AppStores& stores, QWidget* parent)
    : OverlayPanel(nullptr, parent), m_isPresented(isPresented), m_onShowSettings(std::move(onShowSettings)),
      m_stores(stores)
{
    setObjectName(QStringLiteral("SidebarSettingsPopover"));
    auto* content = new QWidget;
    content->setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    m_header = new OverlayMenuHeader(QStringLiteral("Account"), std::nullopt, content);
    column->addWidget(m_header);
    m_settingsRow = new OverlayMenuRow(QStringLiteral("Settings"), QStringLiteral("gearshape"), std::nullopt,
                                       false, false, true, content);
    column->addWidget(m_settingsRow);
    m_accountRow = new OverlayMenuRow(QString(), QString(), std::nullopt, false, false, true, content);
    column->addWidget(m_accountRow);
    setContent(content);

    connect(m_settingsRow, &OverlayMenuRow::clicked, this, [this] {
        m_isPresented.setValue(false);
        if (m_onShowSettings)
            m_onShowSettings();
    });
    connect(m_accountRow, &OverlayMenuRow::clicked, this, &SidebarSettingsPopover::actOnAccountRow);
    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &SidebarSettingsPopover::refresh);
    connect(m_stores.account, &KavriAccountStore::userEmailChanged, this, &SidebarSettingsPopover::refresh);
    refresh();
}

void SidebarSettingsPopover::refresh()
{
    const KavriAccountStore& account = *m_stores.account;
    const bool signedIn = account.authState() == KavriAccountStore::AuthState::signedIn;
    m_header->setDetail(signedIn ? account.userEmail() : std::nullopt);
    if (!account.hasAuthClient()) {
        m_accountRow->setTitle(QStringLiteral("Sign-in unavailable"));
        m_accountRow->setSystemImage(QStringLiteral("person.crop.circle"));
        m_accountRow->setMuted(true);
        m_accountRow->setInteractive(false);
    } else {
        m_accountRow->setTitle(signedIn ? QStringLiteral("Sign Out") : QStringLiteral("Sign In"));
        m_accountRow->setSystemImage(signedIn ? QStringLiteral("rectangle.portrait.and.arrow.right")
                                              : QStringLiteral("person.crop.circle"));
        m_accountRow->setMuted(false);
        m_accountRow->setInteractive(true);
    }
}

void SidebarSettingsPopover::actOnAccountRow()
{
    KavriAccountStore& account = *m_stores.account;
    if (!account.hasAuthClient())
        return;
    m_isPresented.setValue(false);
    if (account.authState() == KavriAccountStore::AuthState::signedIn)
        account.signOut();
    else
        account.signIn();
}
