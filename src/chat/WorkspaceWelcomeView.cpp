/*
 * Lays out a welcome screen: a fixed-height top row holding a sidebar toggle, then a fixed-width
 * column centred both ways between stretches, holding a logo, a heading, two action buttons, three
 * tip rows and two link buttons. Each button only re-emits one of the view's signals; the view
 * changes nothing itself. The toggle and the spacer before it show only while the stored
 * sidebar-collapsed setting is true. refresh reads that setting once at construction and again
 * whenever the settings report the layout key changed.
 */
#include "chat/WorkspaceWelcomeView.h"

#include "chat/KavriLogoView.h"
#include "chat/WelcomeActionButton.h"
#include "components/HoverButton.h"
#include "components/SidebarToggleButton.h"
#include "components/SymbolImage.h"
#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal calloutSize = 13;
// Room inside a link button for its focus ring, clear of the words.
constexpr int ringPad = 5;

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QColor secondaryInk(const QWidget* widget)
{
    return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
}

// A link-style text button with a leading symbol: no fill, brighter and underlined while the pointer
// is over it.
class WelcomeLinkButton final : public HoverButton
{
public:
    WelcomeLinkButton(const QString& title, const QString& symbolName, QWidget* parent)
        : HoverButton(parent), m_symbolName(symbolName)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFont(UiFont::system(calloutSize));
    }
    // Width is the ring pad, the symbol box, a 5-point gap, the text advance and the ring pad
    // again; with a 16-wide box and 120-wide text that is 5 + 16 + 5 + 120 + 5 = 151, and the
    // height is the font height plus 8.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(IconRegistry::symbolBoxSize(calloutSize) + 5 + metrics.horizontalAdvance(text()) +
                         2 * ringPad,
                     metrics.height() + 8);
    }

protected:
    // The widths used here match those in sizeHint, so the text rectangle starting at textLeft
    // holds the whole title when the button gets its hinted size.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = AppPalette::foreground(isHovered() ? AppPalette::ForegroundLevel::primary
                                                              : AppPalette::ForegroundLevel::secondary,
                                                  this);
        const int iconSide = IconRegistry::symbolBoxSize(calloutSize);
        IconRegistry::paint(painter, QRectF(ringPad, 0, iconSide, height()), m_symbolName, calloutSize,
                            QFont::Normal, ink);
        QFont font = this->font();
        font.setUnderline(isHovered());
        painter.setFont(font);
        painter.setPen(ink);
        const int textLeft = ringPad + iconSide + 5;
        painter.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        // Painted last so the focus ring lies over the icon and text, with a radius of 6.
        FocusRing::paintIfShown(painter, QRectF(rect()), 6, this);
    }

private:
    QString m_symbolName;
};

// Builds one tip line: an icon, a bold name and a secondary-coloured detail that takes the
// leftover width.
QWidget* tipRow(const QString& icon, const QString& title, const QString& detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new SymbolImage(icon, 13, QFont::Medium, secondaryInk, QSize(18, 18), row));
    QLabel* name = plainLabel(title, UiFont::system(13, QFont::DemiBold), row);
    // A fixed name width makes the details of all three tip rows start at the same x, whatever the
    // name's length.
    name->setFixedWidth(72);
    layout->addWidget(name);
    QLabel* text = plainLabel(detail, UiFont::system(13), row);
    TextStyle::setForegroundLevel(text, AppPalette::ForegroundLevel::secondary);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

WorkspaceWelcomeView::WorkspaceWelcomeView(const AppStores& stores, QWidget* parent)
    : QWidget(parent), m_stores(stores)
{
    setObjectName(QStringLiteral("workspaceWelcome"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_topRow = new QWidget(this);
    // The row keeps this height even when the toggle is hidden, so collapsing or expanding the
    // sidebar never moves the centred column up or down.
    m_topRow->setFixedHeight(topRowHeight);
    auto* header = new QHBoxLayout(m_topRow);
    header->setContentsMargins(0, 0, 0, 0);
    m_lead = new QWidget(m_topRow);
    // Spacer before the toggle; it is hidden together with the toggle in refresh.
    m_lead->setFixedWidth(collapsedLead);
    header->addWidget(m_lead);
    m_toggle = new SidebarToggleButton(
        true, [this] { Q_EMIT toggleSidebarRequested(); }, m_topRow);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    header->addStretch(1);
    root->addWidget(m_topRow);

    // Equal stretches above and below the centred row split the spare height evenly, centring the
    // column vertically; the stretches on either side of it do the same horizontally.
    root->addStretch(1);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(buildColumn());
    centred->addStretch(1);
    root->addLayout(centred);
    root->addStretch(1);

    // The view is the connection's context, so the handler stops firing once the view is
    // destroyed; other settings keys are ignored.
    connect(m_stores.settings, &AppSettings::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::layoutSidebarCollapsed)
            refresh();
    });
    // Called after m_lead and m_toggle exist, since refresh dereferences both.
    refresh();
}

QWidget* WorkspaceWelcomeView::buildColumn()
{
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("welcomeColumn"));
    m_column->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(new KavriLogoView(40, m_column));

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(plainLabel(tr("Set up a workspace"), UiFont::system(24, QFont::DemiBold), m_column));
    QLabel* subtitle =
        plainLabel(tr("Create a new workspace or open an existing folder to start chatting, editing, "
                      "and previewing files."),
                   UiFont::system(calloutSize), m_column);
    // Wrapping is needed because the column's width is fixed; without it the long subtitle would
    // force the column wider.
    subtitle->setWordWrap(true);
    TextStyle::setForegroundLevel(subtitle, AppPalette::ForegroundLevel::secondary);
    heading->addWidget(subtitle);
    column->addLayout(heading);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_newWorkspace = new WelcomeActionButton(tr("New Workspace"), QStringLiteral("plus"), true, m_column);
    m_openWorkspace =
        new WelcomeActionButton(tr("Open Workspace"), QStringLiteral("folder"), false, m_column);
    // Object names let the buttons be found by name on the view.
    m_newWorkspace->setObjectName(QStringLiteral("welcomeNewWorkspace"));
    m_openWorkspace->setObjectName(QStringLiteral("welcomeOpenWorkspace"));
    connect(m_newWorkspace, &QAbstractButton::clicked, this, &WorkspaceWelcomeView::newWorkspaceRequested);
    connect(m_openWorkspace, &QAbstractButton::clicked, this, &WorkspaceWelcomeView::openWorkspaceRequested);
    buttons->addWidget(m_newWorkspace);
    buttons->addWidget(m_openWorkspace);
    // The trailing stretch keeps both buttons at their natural width, aligned to the column's left
    // edge.
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* tips = new QVBoxLayout;
    tips->setSpacing(10);
    tips->addWidget(tipRow(QStringLiteral("sidebar.left"), tr("Sidebar"),
                           tr("Browse workspace folders and files."), m_column));
    tips->addWidget(tipRow(QStringLiteral("bubble.left.and.text.bubble.right"), tr("Chat"),
                           tr("Ask the agent to inspect, explain, and change files."), m_column));
    tips->addWidget(tipRow(QStringLiteral("doc.text.magnifyingglass"), tr("Preview"),
                           tr("Read, edit, and review selected files on the right."), m_column));
    column->addLayout(tips);

    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    auto* settings =
        new WelcomeLinkButton(tr("Settings and API Keys"), QStringLiteral("gearshape"), m_column);
    auto* shortcuts = new WelcomeLinkButton(tr("Keyboard Shortcuts"), QStringLiteral("command"), m_column);
    settings->setObjectName(QStringLiteral("welcomeSettings"));
    shortcuts->setObjectName(QStringLiteral("welcomeShortcuts"));
    connect(settings, &QAbstractButton::clicked, this, &WorkspaceWelcomeView::settingsRequested);
    connect(shortcuts, &QAbstractButton::clicked, this, &WorkspaceWelcomeView::keyboardShortcutsRequested);
    links->addWidget(settings);
    links->addWidget(shortcuts);
    links->addStretch(1);
    column->addLayout(links);
    return m_column;
}

void WorkspaceWelcomeView::refresh()
{
    // Only visibility changes here; the top row's fixed height keeps the rest of the layout in
    // place.
    const bool collapsed = m_stores.settings->value(StoredSettings::sidebarCollapsed);
    m_lead->setVisible(collapsed);
    m_toggle->setVisible(collapsed);
}

void WorkspaceWelcomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole rect is filled on every paint, so the view does not depend on its parent's
    // background showing through.
    painter.fillRect(rect(), AppPalette::background().resolve(this));
}
