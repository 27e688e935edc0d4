/*
 * Holds a copy of the open state and exposes its entries as flat list rows. The label also serves
 * as the accessible text, and the description as the accessible description.
 */
#include "chat/palette/PaletteEntryModel.h"

#include "chat/palette/PaletteRow.h"

PaletteEntryModel::PaletteEntryModel(QObject* parent) : QAbstractListModel(parent) {}

void PaletteEntryModel::setOpenState(const PaletteOpenState& state)
{
    // A different entry list or trigger resets the whole model, since the content of every row may
    // differ.
    const bool sameRows = state.entries == m_state.entries && state.trigger == m_state.trigger;
    if (!sameRows) {
        beginResetModel();
        m_state = state;
        endResetModel();
        return;
    }
    const int previous = m_state.selectedIndex;
    m_state = state;
    if (previous != state.selectedIndex) {
        // Only the old and the new selected rows are signalled, and each only when it lies within
        // the rows, so an index left over from an empty list is skipped.
        for (int row : {previous, state.selectedIndex}) {
            if (row >= 0 && row < rowCount())
                Q_EMIT dataChanged(index(row), index(row), {PaletteRow::SelectedRole});
        }
    }
}

int PaletteEntryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_state.entries.size());
}

QVariant PaletteEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_state.entries.size())
        return {};
    const PaletteEntry& entry = m_state.entries.at(index.row());
    switch (role) {
    case PaletteRow::LabelRole:
        return entry.label;
    case Qt::AccessibleTextRole:
        return entry.label;
    case Qt::AccessibleDescriptionRole:
    case PaletteRow::DescriptionRole:
        return entry.description.value_or(QString());
    case PaletteRow::MatchedRole:
        return QVariant::fromValue(entry.matchedIndices.value_or(QList<int>()));
    case PaletteRow::SelectedRole:
        return index.row() == m_state.selectedIndex;
    case PaletteRow::TriggerRole:
        return m_state.trigger;
    default:
        return {};
    }
}
