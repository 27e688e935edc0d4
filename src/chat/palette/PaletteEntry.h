#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One item of one palette source. Never sent to the engine: an accepted entry reaches it only as the
// text it inserts into the draft.
struct PaletteMention
{
    QString source;
    QString id;

    friend bool operator==(const PaletteMention&, const PaletteMention&) = default;
};

inline size_t qHash(const PaletteMention& mention, size_t seed = 0)
{
    return qHashMulti(seed, mention.source, mention.id);
}

// One row of the palette. `matchedIndices` are grapheme offsets into `label`, absent when the entry
// was not produced by a filter match.
struct PaletteEntry
{
    QString id;
    QString label;
    std::optional<QString> description;
    PaletteMention mention;
    std::optional<QList<int>> matchedIndices;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
