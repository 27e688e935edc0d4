#include "sidebar/SidebarSettingsPopover.h"

#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "components/ViewFlag.h"
#include "sidebar/SidebarAccount.h"
#include "stores/KavriAccountStore.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {
const QString accountSymbol = QStringLiteral("person.crop.circle");
}

SidebarSettingsPopover::SidebarSettingsPopover(ViewFlag& isPresented, const AppStores& stores,
                                               QWidget* parent)
    : OverlayPanel(nullptr, parent), m_isPresented(isPresented),
      m_ownAccount(SidebarAccount::forStore(*stores.account)), m_account(*m_ownAccount)
{
    build();
}

SidebarSettingsPopover::SidebarSettingsPopover(ViewFlag& isPresented, SidebarAccount& account,
                                               QWidget* parent)
    : OverlayPanel(nullptr, parent), m_isPresented(isPresented), m_account(account)
{
    build();
}

SidebarSettingsPopover::~SidebarSettingsPopover() = default;

void SidebarSettingsPopover::build()
{
    setObjectName(QStringLiteral("SidebarSettingsPopover"));
    setAccessibleName(QStringLiteral("Account"));
    auto* content = new QWidget;
    content->setFixedWidth(popoverWidth);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 6, 0, 6);
    m_column->setSpacing(0);
    m_header = new OverlayMenuHeader(QStringLiteral("Account"), QStringLiteral("Kavri"), content);
    m_column->addWidget(m_header);
    m_settingsRow = new OverlayMenuRow(QStringLiteral("Settings"), QStringLiteral("gearshape"), std::nullopt,
                                       false, false, true, content);
    m_settingsRow->setAccessibleName(QStringLiteral("Settings"));
    m_column->addWidget(m_settingsRow);
    setContent(content);

    connect(m_settingsRow, &OverlayMenuRow::clicked, this, &SidebarSettingsPopover::showSettings);
    connect(&m_account, &SidebarAccount::changed, this, &SidebarSettingsPopover::refresh);
    refresh();
}

QSize SidebarSettingsPopover::sizeHint() const
{
    return QSize(popoverWidth, OverlayPanel::sizeHint().height());
}

QList<OverlayMenuRow*> SidebarSettingsPopover::rows() const
{
    QList<OverlayMenuRow*> all = m_stateRows;
    all << m_settingsRow;
    return all;
}

OverlayMenuRow* SidebarSettingsPopover::addRow(const QString& title, const QString& symbol, bool isButton)
{
    // A button row highlights on hover and acts; a passive row is a muted status line.
    auto* row = new OverlayMenuRow(title, symbol, std::nullopt, false, !isButton, isButton, content());
    row->setAccessibleName(title);
    m_column->insertWidget(m_column->indexOf(m_settingsRow), row);
    row->show(); // rows added while open show at once
    m_stateRows << row;
    return row;
}

void SidebarSettingsPopover::takeFocus()
{
    for (OverlayMenuRow* row : rows()) {
        if (row->isInteractive() && row->isEnabled()) {
            row->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

void SidebarSettingsPopover::refresh()
{
    // The keyboard on a row that goes stays in the popover, on the first row that acts once the new
    // rows are in.
    const QWidget* focused = QApplication::focusWidget();
    const bool rowHadFocus = std::any_of(m_stateRows.cbegin(), m_stateRows.cend(),
                                         [focused](const OverlayMenuRow* row) { return row == focused; });
    if (rowHadFocus)
        setFocus(Qt::OtherFocusReason);
    // A row may be the sender of the change that replaces it: it goes once its handlers returned.
    for (OverlayMenuRow* row : std::as_const(m_stateRows)) {
        row->hide();
        m_column->removeWidget(row);
        row->deleteLater();
    }
    m_stateRows.clear();
    using AuthState = SidebarAccount::AuthState;
    switch (m_account.authState()) {
    case AuthState::loading:
        break;
    case AuthState::signedOut:
        if (m_account.hasAuthClient()) {
            OverlayMenuRow* row = addRow(QStringLiteral("Sign in with Google"), accountSymbol, true);
            connect(row, &OverlayMenuRow::clicked, this, &SidebarSettingsPopover::signIn);
        } else {
            addRow(QStringLiteral("Sign-in unavailable"), accountSymbol, false);
        }
        break;
    case AuthState::signingIn:
        addRow(QStringLiteral("Signing in..."), accountSymbol, false);
        break;
    case AuthState::signedIn: {
        addRow(m_account.userEmail().value_or(QStringLiteral("Kavri account")), accountSymbol, false);
        OverlayMenuRow* row =
            addRow(QStringLiteral("Sign out"), QStringLiteral("rectangle.portrait.and.arrow.right"), true);
        connect(row, &OverlayMenuRow::clicked, this, &SidebarSettingsPopover::signOut);
        break;
    }
    }
    content()->adjustSize();
    updateGeometry();
    // Open already: grow or shrink in place, keeping the bottom edge where the window anchored it.
    if (isVisible() && parentWidget()) {
        const QRect old = geometry();
        const QSize size = sizeHint();
        setGeometry(old.left(), old.bottom() + 1 - size.height(), size.width(), size.height());
    }
    if (rowHadFocus && hasFocus())
        takeFocus();
}

void SidebarSettingsPopover::signIn()
{
    // Closed before the browser opens. The window may destroy this popover right here, so nothing of
    // it is touched afterwards (the account it made itself is kept alive for the call).
    const std::shared_ptr<SidebarAccount> keep = m_ownAccount;
    SidebarAccount& account = m_account;
    m_isPresented.setValue(false);
    account.signIn();
}

void SidebarSettingsPopover::signOut()
{
    // Stays open while the sign-out runs. The popover may be gone when it returns: the continuation
    // holds the window's flag alone.
    QPointer<ViewFlag> flag(&m_isPresented);
    m_account.signOut([flag] {
        if (flag)
            flag->setValue(false);
    });
}

void SidebarSettingsPopover::showSettings()
{
    // Closing may take the popover down with it.
    QPointer<SidebarSettingsPopover> self(this);
    m_isPresented.setValue(false);
    if (self)
        Q_EMIT settingsRequested();
}

void SidebarSettingsPopover::showEvent(QShowEvent* event)
{
    OverlayPanel::showEvent(event);
    if (m_faded || m_reduceMotion)
        return;
    m_faded = true;
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(fadeDurationMs);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
