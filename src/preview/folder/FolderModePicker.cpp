/*
 * Builds a two-button toggle whose buttons share an exclusive group, so checking one unchecks the
 * other, and mode() reads the state back from the list button alone. A click reports the new mode
 * through the callback. setMode only sets a button's check state, and the callback is connected
 * only to buttonClicked, so setMode never calls it. The icons are pixmaps drawn in the primary
 * foreground colour and are redrawn whenever the palette changes.
 */
#include "preview/folder/FolderModePicker.h"

#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {

QToolButton* makeSegment(const QString& accessibleName, QWidget* parent)
{
    // Flat, checkable buttons of a fixed 28×22 size whose accessible name also serves as the
    // tooltip.
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(28, 22);
    return button;
}

} // namespace

FolderModePicker::FolderModePicker(FolderViewMode mode, std::function<void(FolderViewMode)> onChange,
                                   QWidget* parent)
    : QWidget(parent), m_grid(makeSegment(QStringLiteral("Grid"), this)),
      m_list(makeSegment(QStringLiteral("List"), this)), m_group(new QButtonGroup(this)),
      m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("FolderModePicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_grid);
    row->addWidget(m_list);
    m_group->setExclusive(true);
    m_group->addButton(m_grid);
    m_group->addButton(m_list);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the button's check state is set here, so the initial mode does not reach the callback.
    setMode(mode);
    updateIcons();
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] {
        // The callback may be empty; when it runs, the group has already moved the check to the
        // clicked button, so mode() gives the new value.
        if (m_onChange)
            m_onChange(this->mode());
    });
}

void FolderModePicker::setMode(FolderViewMode mode)
{
    (mode == FolderViewMode::list ? m_list : m_grid)->setChecked(true);
}

FolderViewMode FolderModePicker::mode() const
{
    return m_list->isChecked() ? FolderViewMode::list : FolderViewMode::grid;
}

void FolderModePicker::changeEvent(QEvent* event)
{
    // The icons are fixed-colour pixmaps and would keep the old colours without this redraw.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}

void FolderModePicker::updateIcons()
{
    const QColor color = AppPalette::foreground(AppPalette::ForegroundLevel::primary, this);
    // The pixmaps are rendered at the widget's pixel ratio at the time of the call.
    const qreal dpr = devicePixelRatioF();
    m_grid->setIcon(QIcon(IconRegistry::pixmap(QStringLiteral("square.grid.2x2"), 14, color, dpr)));
    m_list->setIcon(QIcon(IconRegistry::pixmap(QStringLiteral("list.bullet"), 14, color, dpr)));
}
