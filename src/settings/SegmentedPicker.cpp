#include "settings/SegmentedPicker.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/UiFont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// One option: the chosen one sits raised on the background colour, the others are bare text. Painted
// from the palette, so it follows light and dark without a style sheet. The picker is one stop of the
// Tab key, its chosen segment; the arrows choose the segment beside it.
class Segment final : public QPushButton
{
public:
    Segment(const QString& text, std::function<void(int)> onArrow, QWidget* parent)
        : QPushButton(text, parent), m_onArrow(std::move(onArrow))
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(box, 5, 5);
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
        FocusRing::paintIfShown(p, QRectF(rect()), 5.5, this);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            event->accept();
            m_onArrow(-1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            event->accept();
            m_onArrow(1);
            return;
        default:
            QPushButton::keyPressEvent(event);
        }
    }

private:
    std::function<void(int)> m_onArrow;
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
        auto* button = new Segment(
            options.at(i), [this](int step) { chooseBeside(step); }, this);
        button->setCheckable(true);
        button->setFont(UiFont::system(12, QFont::Medium));
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
    connect(m_group, &QButtonGroup::idToggled, this, [this] { syncFocusPolicies(); });
    syncFocusPolicies();
}

void SegmentedPicker::syncFocusPolicies()
{
    const int checked = m_group->checkedId();
    for (QAbstractButton* b : m_group->buttons())
        b->setFocusPolicy(m_group->id(b) == checked || (checked < 0 && m_group->id(b) == 0) ? Qt::TabFocus
                                                                                            : Qt::NoFocus);
}

void SegmentedPicker::chooseBeside(int step)
{
    const int count = int(m_group->buttons().size());
    const int next = m_group->checkedId() + step;
    if (count == 0 || next < 0 || next >= count)
        return;
    QAbstractButton* b = m_group->button(next);
    if (!b || !b->isEnabled())
        return;
    b->setChecked(true);
    b->setFocus(Qt::TabFocusReason);
    Q_EMIT chosen(next);
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    {
        const QSignalBlocker block(m_group);
        if (QAbstractButton* b = m_group->button(index))
            b->setChecked(true);
    }
    syncFocusPolicies();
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
