#pragma once

#include "chat/palette/PaletteController.h"

#include <QAbstractListModel>

// The open palette's entries as list rows for the panel. A change of the selection alone repaints the
// two rows involved; a new list resets the rows.
class PaletteEntryModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteEntryModel)

public:
    explicit PaletteEntryModel(QObject* parent = nullptr);

    void setOpenState(const PaletteOpenState& state);
    const PaletteOpenState& openState() const { return m_state; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    PaletteOpenState m_state;
};
