#include "settings/SettingsSidebar.h"

#include "components/ButtonKeys.h"
#include "platform/BundleInfo.h"
#include "settings/SettingsSidebarRow.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/PaletteChangeFollower.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

SettingsSidebar::SettingsSidebar(SettingsBack back, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_version(new QLabel(this))
{
    setFixedWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 38, 8, 18);
    layout->setSpacing(0);

    if (back == SettingsBack::offered) {
        m_back = new QPushButton(QStringLiteral("Back to app"), this);
        m_back->setFlat(true);
        m_back->setFocusPolicy(Qt::TabFocus);
        ButtonKeys::pressOnReturn(m_back);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setFont(UiFont::system(12, QFont::Medium));
        auto* follower = new PaletteChangeFollower(m_back, [this] {
            const QColor muted = AppPalette::mutedForeground().resolve(this);
            m_back->setIcon(
                QIcon(IconRegistry::pixmap(QStringLiteral("chevron.left"), 12, muted, devicePixelRatioF())));
            m_back->setStyleSheet(
                QStringLiteral("QPushButton { border: none; padding: 0 10px; text-align: left; color: %1; }")
                    .arg(muted.name(QColor::HexArgb)));
        });
        follower->applyNow();
        connect(m_back, &QPushButton::clicked, this, &SettingsSidebar::backRequested);
        layout->addWidget(m_back, 0, Qt::AlignLeft);
    } else {
        auto* name = new QLabel(QStringLiteral("Kavri"), this);
        name->setFont(UiFont::system(12, QFont::DemiBold));
        name->setContentsMargins(10, 0, 10, 0);
        TextStyle::setColor(name, AppPalette::mutedForeground());
        layout->addWidget(name);
    }
    layout->addSpacing(22);

    m_group->setExclusive(true);
    for (SettingsTab tab : SettingsTabs::allCases()) {
        auto* row = new SettingsSidebarRow(tab, this);
        m_group->addButton(row);
        m_rows.append(row);
        if (m_rows.size() > 1)
            layout->addSpacing(3);
        layout->addWidget(row);
        connect(row, &SettingsSidebarRow::clicked, this, [this, tab] { Q_EMIT selectionChosen(tab); });
    }
    layout->addStretch(1);

    m_version->setText(versionLabel(BundleInfo::shortVersion(), BundleInfo::buildVersion()));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setFont(UiFont::system(11));
    m_version->setContentsMargins(10, 0, 10, 0);
    auto* follower = new PaletteChangeFollower(m_version, [this] {
        QPalette p = m_version->palette();
        p.setColor(QPalette::WindowText, AppPalette::mutedForeground().resolve(this, 0.7));
        m_version->setPalette(p);
    });
    follower->applyNow();
    layout->addWidget(m_version);
}

QString SettingsSidebar::versionLabel(const QString& shortVersion, const QString& build)
{
    const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    return QStringLiteral("Kavri ") + shown(shortVersion) + QStringLiteral(" (") + shown(build) +
           QLatin1Char(')');
}

void SettingsSidebar::setSelection(SettingsTab tab)
{
    for (SettingsSidebarRow* row : m_rows)
        row->setChecked(row->tab() == tab);
}

SettingsSidebarRow* SettingsSidebar::row(SettingsTab tab) const
{
    for (SettingsSidebarRow* row : m_rows) {
        if (row->tab() == tab)
            return row;
    }
    return nullptr;
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppPalette::sidebar().resolve(this));
}
