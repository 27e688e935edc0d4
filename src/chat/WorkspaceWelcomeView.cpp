#include "chat/WorkspaceWelcomeView.h"

#include "components/SidebarToggleButton.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WorkspaceWelcomeView::WorkspaceWelcomeView(AppActions actions, const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_stores(stores)
{
    setObjectName(QStringLiteral("workspaceWelcome"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    m_toggle = new SidebarToggleButton(true, [this] { AppActions::run(m_actions.toggleSidebar); }, this);
    header->addWidget(m_toggle);
    header->addStretch(1);
    root->addLayout(header);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(40, 40, 40, 80);
    column->setSpacing(14);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Welcome to Kavri"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(UiFont::system(22, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Create a workspace or open a folder to start working with the agent."), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(UiFont::system(13));
    text->setAlignment(Qt::AlignCenter);
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    column->addWidget(text);
    column->addSpacing(8);
    for (auto [label, action] :
         {std::pair{QStringLiteral("New Workspace…"), m_actions.newWorkspace},
          std::pair{QStringLiteral("Open Workspace…"), m_actions.openWorkspace},
          std::pair{QStringLiteral("Keyboard Shortcuts"), m_actions.showKeyboardShortcuts},
          std::pair{QStringLiteral("Settings"), m_actions.showSettings}}) {
        auto* button = new QPushButton(label, this);
        button->setObjectName(label);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(180);
        connect(button, &QPushButton::clicked, this, [action] { AppActions::run(action); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    root->addLayout(column, 1);

    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed)
            refresh();
    });
    refresh();
}

void WorkspaceWelcomeView::refresh()
{
    m_toggle->setVisible(m_stores.settings->flag(SettingsKeys::layoutSidebarCollapsed).value_or(false));
}
