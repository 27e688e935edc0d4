#include "preview/folder/FolderColumnSamples.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// The `FolderColumnSamples::kept` longest of `texts`, the longest first; ties keep their order.
QStringList longest(QList<QString> texts)
{
    const qsizetype among = std::min(FolderColumnSamples::kept, texts.size());
    const auto longer = [](const QString& a, const QString& b) { return a.size() > b.size(); };
    std::partial_sort(texts.begin(), texts.begin() + among, texts.end(), longer);
    texts.resize(among);
    return texts;
}

} // namespace

FolderColumnSamples FolderColumnSamples::of(const QList<FolderEntry>& entries, const QLocale& locale)
{
    // Names are many and mostly distinct: their lengths pick the candidates before any text is copied.
    QList<qsizetype> lengths;
    lengths.reserve(entries.size());
    QSet<QString> kinds;
    QSet<QString> sizes;
    for (const FolderEntry& entry : entries) {
        lengths.append(entry.name.size());
        kinds.insert(entry.kind);
        sizes.insert(FolderEntry::sizeText(entry.size, locale));
    }
    FolderColumnSamples samples;
    if (!lengths.isEmpty()) {
        const qsizetype among = std::min(kept, lengths.size());
        std::nth_element(lengths.begin(), lengths.begin() + (among - 1), lengths.end(), std::greater<>());
        const qsizetype shortest = lengths.at(among - 1);
        // The longer ones first, then as many of the ties at the shortest length as are left.
        for (const bool ties : {false, true}) {
            for (const FolderEntry& entry : entries) {
                if (samples.names.size() == among)
                    break;
                if (ties ? entry.name.size() == shortest : entry.name.size() > shortest)
                    samples.names << entry.name;
            }
        }
    }
    samples.kinds = longest(kinds.values());
    samples.sizes = longest(sizes.values());
    return samples;
}
