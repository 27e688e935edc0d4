/*
 * Builds the settings screen: the sidebar, a one-pixel rule, and a scroll area whose centred
 * column holds the header title, the description, the selected tab's body and a closing stretch.
 * Choosing a tab in the sidebar calls selectTab, which updates the header and rebuilds the body
 * from scratch, making one SettingsSection per section name with content bound to the shared
 * stores. The constructor asks the API key store to reread unread keys and the destructor asks it
 * to save pending ones, so opening and closing the screen bracket key editing.
 */
#include "settings/SettingsView.h"

#include "components/FocusFrame.h"
#include "settings/AccountSection.h"
#include "settings/EngineSection.h"
#include "settings/GeneralSection.h"
#include "settings/MemorySection.h"
#include "settings/ModelsSection.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSidebar.h"
#include "stores/APIKeyStore.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The widest the content column grows; past that, the stretches on either side keep it centred.
constexpr int kColumnMaxWidth = 1040;

// The one-pixel rule between the sidebar and the content.
class Rule final : public QWidget
{
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppPalette::sidebarBorder().resolve(this));
    }
};

} // namespace

SettingsView::SettingsView(SettingsBack back, const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_stores(stores), m_openURL([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      m_sidebar(new SettingsSidebar(back, this)), m_title(new QLabel(this)), m_description(new QLabel(this)),
      m_column(new QVBoxLayout)
{
    setObjectName(QStringLiteral("SettingsView"));
    setAutoFillBackground(true);
    setMinimumSize(880, 640);
    auto* screen = new QHBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(m_sidebar);
    screen->addWidget(new Rule(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable canvas follows the viewport's width, so with the horizontal bar off, the column
    // scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(kColumnMaxWidth);
    // m_column was created without a parent in the initializer list; setLayout hands it to the
    // column widget.
    column->setLayout(m_column);
    m_column->setContentsMargins(56, 28, 56, 72);
    m_column->setSpacing(0);
    // The column takes stretch 1 up to its maximum width, and any width left over is split between
    // the two zero-factor stretches, which centres it.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    scroll->setWidget(canvas);
    screen->addWidget(scroll, 1);
    // The content area is a Tab stop of its own (its keys scroll it) and where the screen's focus goes
    // when it opens, ringed like the other long views.
    scroll->setObjectName(QStringLiteral("SettingsContent"));
    scroll->setAccessibleName(QStringLiteral("Settings"));
    scroll->setFocusPolicy(Qt::StrongFocus);
    FocusFrame::install(scroll);
    // Giving focus to the view gives it to the scroll area.
    setFocusProxy(scroll);

    m_title->setFont(UiFont::system(28, QFont::DemiBold));
    TextStyle::setColor(m_title, AppPalette::foreground());
    m_description->setFont(UiFont::system(13));
    m_description->setWordWrap(true);
    TextStyle::setColor(m_description, AppPalette::mutedForeground());
    m_column->addWidget(m_title);
    m_column->addSpacing(8);
    m_column->addWidget(m_description);
    m_column->addSpacing(28);
    // This closing stretch must stay the last item, because buildBody inserts the body just before
    // it.
    m_column->addStretch(1);

    // With no back target, neither Escape nor the sidebar's back signal is connected, so
    // backRequested is not forwarded from either.
    if (back == SettingsBack::offered) {
        // Escape anywhere on the screen goes back, as the "Back to app" button does.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr,
                                     Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, &SettingsView::backRequested);
        connect(m_sidebar, &SettingsSidebar::backRequested, this, &SettingsView::backRequested);
    }
    connect(m_sidebar, &SettingsSidebar::selectionChosen, this, &SettingsView::selectTab);
    // Runs while m_body is still null, so the same-tab early return in selectTab is skipped and
    // the first body gets built.
    selectTab(SettingsTab::settings);
    // A key the keyring did not give at start-up (locked, refused) may be there now.
    if (m_stores.apiKeys)
        m_stores.apiKeys->rereadUnreadKeys();
}

SettingsView::~SettingsView()
{
    // Leaving the screen: what was typed goes to the keyring now, not after the quiet period.
    if (m_stores.apiKeys)
        m_stores.apiKeys->savePendingKeys();
}

void SettingsView::selectTab(SettingsTab tab)
{
    // Choosing the tab already shown keeps the current body and its widgets' state; the m_body
    // test lets the first call through even though m_selectedTab already holds settings.
    if (m_body && tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    m_sidebar->setSelection(tab);
    m_title->setText(SettingsTabs::title(tab));
    m_description->setText(SettingsTabs::headerDescription(tab));
    // Rebuilds last, after m_selectedTab is set, because buildBody reads it.
    buildBody();
}

void SettingsView::openURL(const QUrl& url)
{
    // If the opener has been cleared, links do nothing.
    if (m_openURL)
        m_openURL(url);
}

void SettingsView::buildBody()
{
    // Deleting the old body destroys its sections and their content, so any state held only in
    // those widgets, not in the stores, is lost on a tab switch.
    if (m_body) {
        m_column->removeWidget(m_body);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(34);
    // Sections get a lambda that calls openURL rather than a copy of m_openURL, so a later
    // setURLOpener still reaches links in sections already built.
    const auto opener = [this](const QUrl& url) { openURL(url); };
    for (const QString& name : SettingsTabs::sections(m_selectedTab)) {
        auto* section = new SettingsSection(name, m_body);
        if (name == QLatin1String("Account"))
            section->addContent(new AccountSection(*m_stores.account, opener));
        else if (name == QLatin1String("Models"))
            section->addContent(new ModelsSection(*m_stores.apiKeys, *m_stores.modelAccess, opener));
        else if (name == QLatin1String("General"))
            section->addContent(new GeneralSection(*m_stores.settings));
        else if (name == QLatin1String("Engine"))
            section->addContent(new EngineSection(*m_stores.sidecar));
        else if (name == QLatin1String("Memory"))
            section->addContent(new MemorySection(*m_stores.settings, *m_stores.workspaces));
        // A name not matched above still gets a SettingsSection, with no content added.
        body->addWidget(section);
    }
    // The body sits above the column's closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_body);
}

QPushButton* SettingsView::backButton() const
{
    return m_sidebar->backButton();
}

QList<SettingsSection*> SettingsView::sections() const
{
    // Direct children only, so widgets of the same type nested inside a section's content are not
    // counted; the list is empty before the first build.
    return m_body ? m_body->findChildren<SettingsSection*>(Qt::FindDirectChildrenOnly)
                  : QList<SettingsSection*>{};
}
