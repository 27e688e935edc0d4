#include "settings/SegmentedPicker.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// One option: the chosen one sits raised on the background colour, the others are bare text. Painted
// from the palette, so it follows light and dark without a style sheet.
class Segment final : public QPushButton
{
public:
    Segment(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(box, 5, 5);
            if (isChecked())
                p.fillPath(path, AppPalette::background().resolve(this));
            p.setPen(QPen(AppPalette::border().resolve(this), 1));
            p.drawPath(path);
        }
        p.setFont(font());
        if (!isEnabled())
            p.setOpacity(0.45);
        p.setPen(isChecked() ? AppPalette::foreground().resolve(this)
                             : AppPalette::mutedForeground().resolve(this));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString& accessibleName, const QStringList& options, int width,
                                 QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    setFixedWidth(width);
    setObjectName(QStringLiteral("SegmentedPicker"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_group->setExclusive(true);
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new Segment(options.at(i), this);
        button->setCheckable(true);
        button->setFont(UiFont::system(12, QFont::Medium));
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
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

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(track, AppPalette::muted().resolve(this));
}
