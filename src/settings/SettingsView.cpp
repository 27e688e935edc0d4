#include "settings/SettingsView.h"

#include "theme/AppPalette.h"
#include "components/EngineStatusBadge.h"
#include "theme/IconRegistry.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"
#include "engine/SidecarController.h"
#include "stores/KavriAccountStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The settings screen's tab column, on the sidebar colour.
class SettingsColumn final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppPalette::sidebar().resolve(this));
        p.fillRect(QRect(width() - 1, 0, 1, height()), AppPalette::sidebarBorder().resolve(this));
    }
};

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(UiFont::system(12, QFont::DemiBold));
    TextStyle::setForegroundLevel(label, AppPalette::ForegroundLevel::secondary);
    return label;
}

} // namespace

SettingsView::SettingsView(std::optional<std::function<void()>> onBack, const AppStores& stores,
                           QWidget* parent)
    : QWidget(parent), m_onBack(std::move(onBack)), m_stores(stores),
      m_restart(new QPushButton(QStringLiteral("Restart"), this)), m_account(new QLabel(this)),
      m_badge(new EngineStatusBadge(this))
{
    setObjectName(QStringLiteral("SettingsView"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* column = new SettingsColumn(this);
    column->setFixedWidth(220);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(10, 12, 10, 12);
    if (m_onBack) {
        m_back = new QPushButton(QStringLiteral("Back to app"), column);
        m_back->setFlat(true);
        m_back->setFocusPolicy(Qt::NoFocus);
        m_back->setIcon(QIcon(IconRegistry::pixmap(
            QStringLiteral("chevron.left"), 14,
            AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this), devicePixelRatioF())));
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (m_onBack && *m_onBack)
                (*m_onBack)();
        });
        columnLayout->addWidget(m_back, 0, Qt::AlignLeft);
    }
    columnLayout->addStretch(1);
    row->addWidget(column);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(40, 32, 40, 32);
    body->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Settings"), this);
    title->setFont(UiFont::system(22, QFont::DemiBold));
    body->addWidget(title);
    auto* note =
        new QLabel(QStringLiteral("Provider keys, model access, appearance and memory sync are set here "
                                  "in a later version."),
                   this);
    note->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(note, AppPalette::ForegroundLevel::secondary);
    note->setWordWrap(true);
    body->addWidget(note);
    body->addSpacing(16);

    body->addWidget(sectionTitle(QStringLiteral("ACCOUNT"), this));
    m_account->setFont(UiFont::system(13));
    m_account->setTextFormat(Qt::PlainText);
    body->addWidget(m_account);
    body->addSpacing(16);

    body->addWidget(sectionTitle(QStringLiteral("ENGINE"), this));
    auto* engineRow = new QHBoxLayout;
    engineRow->addWidget(m_badge);
    engineRow->addSpacing(12);
    engineRow->addWidget(m_restart);
    engineRow->addStretch(1);
    body->addLayout(engineRow);
    body->addStretch(1);
    row->addLayout(body, 1);

    // A restart is a stop followed by a start; a failed engine stays failed until someone asks.
    connect(m_restart, &QPushButton::clicked, this, [this] {
        m_stores.sidecar->stop();
        m_stores.sidecar->start();
    });
    connect(m_stores.sidecar, &SidecarController::stateChanged, this, &SettingsView::refresh);
    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &SettingsView::refresh);
    connect(m_stores.account, &KavriAccountStore::userEmailChanged, this, &SettingsView::refresh);
    refresh();
}

void SettingsView::refresh()
{
    m_badge->setState(m_stores.sidecar->state());
    const KavriAccountStore& account = *m_stores.account;
    QString text;
    if (!account.hasAuthClient())
        text = QStringLiteral("Hosted sign-in is not configured for this build.");
    else if (account.authState() == KavriAccountStore::AuthState::signedIn)
        text = QStringLiteral("Signed in as %1")
                   .arg(account.userEmail().value_or(QStringLiteral("(no e-mail)")));
    else
        text = QStringLiteral("Signed out");
    m_account->setText(text);
}
