/*
 * Builds a panel that shows either an empty-state label or a list view over a PaletteEntryModel
 * painted by PaletteRow. setOpenState feeds the model, chooses which of the two is visible, and
 * fixes both the list's height and the panel's, so the composer area can size itself around it.
 * Hovers and clicks on rows leave the panel as row indices. The follower recolours the label and
 * repaints the rows when the theme's palette changes.
 */
#include "chat/palette/PalettePanel.h"

#include "chat/palette/PaletteEntryModel.h"
#include "chat/palette/PaletteRow.h"
#include "theme/AppPalette.h"
#include "theme/PaletteChangeFollower.h"
#include "theme/UiFont.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

PalettePanel::PalettePanel(QWidget* parent)
    : QWidget(parent), m_model(new PaletteEntryModel(this)), m_list(new QListView(this)),
      m_empty(new QLabel(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    layout->setSpacing(0);

    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(UiFont::system(12));
    m_empty->setContentsMargins(14, 8, 14, 8);
    m_empty->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_empty);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new PaletteRow(m_list));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    // Mouse tracking is what makes entered fire on plain hover, not only while a button is held.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAutoScroll(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->setAccessibleName(QStringLiteral("Skills"));
    layout->addWidget(m_list);
    layout->addStretch();

    connect(m_list, &QListView::entered, this,
            [this](const QModelIndex& index) { Q_EMIT rowHovered(index.row()); });
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { Q_EMIT rowChosen(index.row()); });

    auto* follower = new PaletteChangeFollower(this, [this] {
        QPalette p = m_empty->palette();
        p.setColor(QPalette::WindowText,
                   AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
        m_empty->setPalette(p);
        m_list->viewport()->update();
    });
    // Applied once now so the label starts in the current theme's colour, not only after the first
    // change.
    follower->applyNow();
    // Starting from an empty state shows the empty label and sizes the panel before any real open
    // state arrives.
    setOpenState(PaletteOpenState{});
}

int PalettePanel::listHeight(int count)
{
    // 5 entries give 140; 9 entries give 252, which is capped to 240.
    return std::min(PaletteRow::rowHeight * std::max(count, 0), maximumListHeight);
}

void PalettePanel::setOpenState(const PaletteOpenState& state)
{
    const int count = int(state.entries.size());
    m_model->setOpenState(state);
    const bool empty = count == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    if (empty) {
        m_empty->setText(state.filter.isEmpty() ? QStringLiteral("No skills available")
                                                : QStringLiteral("No matches"));
    }
    // The scroll bar appears only once the rows overflow the cap: 8 rows fill 224 and never
    // scroll, while 9 rows do.
    const bool scrolls = PaletteRow::rowHeight * count > maximumListHeight;
    m_list->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_list->setFixedHeight(listHeight(count));
    const int contentHeight = empty ? m_empty->sizeHint().height() : listHeight(count);
    setFixedHeight(contentHeight + 2 * verticalPadding);
}
