#pragma once

#include "chat/palette/PaletteController.h"

#include <QWidget>

class PaletteEntryModel;
class QLabel;
class QListView;

// The list above the composer while the palette is open. It owns no state of its own: it shows the
// open state it is given, and reports row hovers and clicks by index. Nothing in it takes the focus,
// so the composer keeps the keyboard while the user points at rows.
class PalettePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PalettePanel)

public:
    static constexpr int maximumListHeight = 240;
    static constexpr int verticalPadding = 6;

    explicit PalettePanel(QWidget* parent = nullptr);

    void setOpenState(const PaletteOpenState& state);

    // The list's height for `count` entries: 28 per row, at most 240, beyond which it scrolls.
    static int listHeight(int count);

    QListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }

Q_SIGNALS:
    void rowChosen(int index);
    void rowHovered(int index);

private:
    PaletteEntryModel* m_model;
    QListView* m_list;
    QLabel* m_empty;
};
