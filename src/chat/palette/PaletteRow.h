#pragma once

#include <QStyledItemDelegate>

// Paints one palette entry: the trigger glyph, the label with its matched characters emphasised and the
// description, over the selection fill of the open state's selected row. Labels and descriptions are
// the engine's text: they are laid out as plain text with format ranges, never as markup.
class PaletteRow final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteRow)

public:
    static constexpr int rowHeight = 28;

    // Item data roles the model answers for the painter.
    enum Role
    {
        LabelRole = Qt::DisplayRole,
        DescriptionRole = Qt::UserRole + 1,
        MatchedRole,  // QList<int> of grapheme offsets, empty without a match
        SelectedRole, // bool
        TriggerRole,  // QString
    };

    explicit PaletteRow(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // UTF-16 ranges of `label` covering the graphemes at `offsets`, merged where adjacent.
    static QList<QPair<int, int>> matchedRanges(const QString& label, const QList<int>& offsets);
};
