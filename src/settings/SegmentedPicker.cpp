#include "settings/SegmentedPicker.h"

#include "theme/AppPalette.h"
#include "theme/PaletteChangeFollower.h"
#include "theme/UiFont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

SegmentedPicker::SegmentedPicker(const QString& accessibleName, const QStringList& options, int width,
                                 QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    setFixedWidth(width);
    setObjectName(QStringLiteral("SegmentedPicker"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_group->setExclusive(true);
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new QPushButton(options.at(i), this);
        button->setCheckable(true);
        button->setFont(UiFont::system(12, QFont::Medium));
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
    auto* follower = new PaletteChangeFollower(this, [this] { applyStyle(); });
    follower->applyNow();
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    const QSignalBlocker block(m_group);
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

QPushButton* SegmentedPicker::button(int index) const
{
    return qobject_cast<QPushButton*>(m_group->button(index));
}

void SegmentedPicker::applyStyle()
{
    const QString track = AppPalette::muted().resolve(this).name(QColor::HexArgb);
    const QString chosen = AppPalette::background().resolve(this).name(QColor::HexArgb);
    const QString border = AppPalette::border().resolve(this).name(QColor::HexArgb);
    const QString text = AppPalette::foreground().resolve(this).name(QColor::HexArgb);
    const QString muted = AppPalette::mutedForeground().resolve(this).name(QColor::HexArgb);
    setStyleSheet(QStringLiteral("#SegmentedPicker { background: %1; border-radius: 7px; }"
                                 "QPushButton { border: 1px solid transparent; border-radius: 5px; background: "
                                 "transparent; color: %5; padding: 0 8px; }"
                                 "QPushButton:checked { background: %2; border-color: %3; color: %4; }"
                                 "QPushButton:focus { border-color: %3; }")
                      .arg(track, chosen, border, text, muted));
}
