/*
 * Keeps the skill list the lister last returned for one folder and ranks it against a filter. load
 * asks the lister again on each call; on success setSkills stores the skills with each name split
 * once into lowercase graphemes. entries matches the filter's graphemes as a greedy subsequence of
 * each prepared name, then scores the positions. Results are sorted by score, then by earliest
 * first match, then by label. An empty filter returns all skills in the lister's order, with no
 * positions.
 */
#include "chat/palette/SkillsPaletteSource.h"

#include "engine/SidecarController.h"

#include <QCollator>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Splits text into grapheme clusters, so a letter with a combining mark matches as one unit; empty
// text gives an empty list.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each boundary after 0 closes one cluster; toNextBoundary returns -1 past the end, which ends
    // the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

// Counts clusters the same way without building the list; "ab" gives 2.
int graphemeCount(const QString& text)
{
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The id joins source id and name, e.g. "skills:review". The label is the name, and positions are
// nullopt when there is no filter.
PaletteEntry entryFor(const QString& sourceID, const SkillSummary& skill, std::optional<QList<int>> positions)
{
    return PaletteEntry{sourceID + QLatin1Char(':') + skill.name, skill.name, skill.description,
                        PaletteMention{sourceID, skill.name}, std::move(positions)};
}

} // namespace

SkillsPaletteSource::SkillsPaletteSource(SidecarController& sidecar, const QString& cwd)
    : SkillsPaletteSource(
          [&sidecar](const QString& folder, QObject* context, SkillsCallback callback) {
              sidecar.listSkills(folder, context, std::move(callback));
          },
          cwd)
{}

SkillsPaletteSource::SkillsPaletteSource(SkillLister lister, const QString& cwd)
    : m_lister(std::move(lister)), m_cwd(cwd)
{}

void SkillsPaletteSource::load(QObject* context, LoadDone done)
{
    // Every call asks again: a fresh opening of the palette refreshes the list.
    m_lister(m_cwd, context,
             [this, context = QPointer<QObject>(context),
              done = std::move(done)](const std::optional<QList<SkillSummary>>& skills) {
                 // A failed listing (nullopt) keeps the previous skills and loaded flag, and done
                 // still hears false.
                 if (skills) {
                     setSkills(*skills);
                     m_hasLoaded = true;
                 }
                 // done runs only while the context object still exists, checked through the
                 // QPointer.
                 if (context && done)
                     done(skills.has_value());
             });
}

void SkillsPaletteSource::setSkills(const QList<SkillSummary>& skills)
{
    m_skills = skills;
    // Cleared and rebuilt in list order, so m_prepared[i] always describes m_skills[i], as entries
    // relies on.
    m_prepared.clear();
    m_prepared.reserve(skills.size());
    for (const SkillSummary& skill : skills)
        m_prepared.push_back(PreparedName{graphemes(skill.name.toLower()), graphemeCount(skill.name)});
}

std::optional<QList<int>> SkillsPaletteSource::match(const QString& filter, const QString& name)
{
    return matchGraphemes(graphemes(filter.toLower()), graphemes(name.toLower()));
}

std::optional<QList<int>> SkillsPaletteSource::matchGraphemes(const QStringList& wanted,
                                                              const QStringList& characters)
{
    // An empty filter matches any name with no positions, which scores 0.
    if (wanted.isEmpty())
        return QList<int>();
    QList<int> positions;
    positions.reserve(wanted.size());
    qsizetype next = 0;
    // Greedy: each filter grapheme takes the first equal grapheme after the previous match. Filter
    // "rv" in "review" gives [0, 2].
    for (int i = 0; i < characters.size() && next < wanted.size(); ++i) {
        if (characters.at(i) == wanted.at(next)) {
            positions.append(i);
            ++next;
        }
    }
    // Some filter grapheme had no match in order, so the name is not a match.
    if (next < wanted.size())
        return std::nullopt;
    return positions;
}

int SkillsPaletteSource::score(const QList<int>& positions, int nameLength)
{
    if (positions.isEmpty())
        return 0;
    // Example: [0,1,2] in a 6-grapheme name gives 1000+50+50-0-1 = 1099; [2,4] in an 8-grapheme
    // name gives 0-2-2 = -4.
    int total = positions.first() == 0 ? 1000 : 0;
    for (qsizetype i = 0; i + 1 < positions.size(); ++i) {
        if (positions.at(i + 1) == positions.at(i) + 1)
            total += 50;
    }
    // nameLength / 4 is integer division, so names of 0 to 3 graphemes lose nothing.
    return total - positions.first() - nameLength / 4;
}

QList<PaletteEntry> SkillsPaletteSource::entries(const QString& filter) const
{
    QList<PaletteEntry> result;
    // Without a filter nothing is ranked: the list order is kept and nothing is highlighted.
    if (filter.isEmpty()) {
        result.reserve(m_skills.size());
        for (const SkillSummary& skill : m_skills)
            result.append(entryFor(sourceID(), skill, std::nullopt));
        return result;
    }

    struct Scored
    {
        PaletteEntry entry;
        int score;
        int firstIndex;
    };
    // The filter is split once per call, not once per skill.
    const QStringList wanted = graphemes(filter.toLower());
    std::vector<Scored> scored;
    for (qsizetype i = 0; i < m_skills.size(); ++i) {
        const SkillSummary& skill = m_skills.at(i);
        auto positions = matchGraphemes(wanted, m_prepared[size_t(i)].lowered);
        if (!positions)
            continue;
        const int points = score(*positions, m_prepared[size_t(i)].length);
        // A non-empty filter yields at least one grapheme, so positions is non-empty here. It is
        // read before positions is moved into the entry below.
        const int first = positions->first();
        scored.push_back(Scored{entryFor(sourceID(), skill, std::move(positions)), points, first});
    }

    // Numeric mode puts "skill2" before "skill10", and case is ignored for the last tie-break.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Labels the collator calls equal keep their list order because the sort is stable.
    std::stable_sort(scored.begin(), scored.end(), [&collator](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.firstIndex != b.firstIndex)
            return a.firstIndex < b.firstIndex;
        return collator.compare(a.entry.label, b.entry.label) < 0;
    });
    result.reserve(qsizetype(scored.size()));
    for (Scored& s : scored)
        result.append(std::move(s.entry));
    return result;
}
