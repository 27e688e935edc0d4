#pragma once

#include "chat/palette/PaletteSource.h"
#include "engine/SkillSummary.h"

#include <QList>

#include <functional>
#include <optional>
#include <vector>

class SidecarController;

// The engine's skills behind "/": the last list the engine gave for the workspace folder, ranked by a
// fuzzy subsequence match of the filter. Skill names and descriptions are the engine's text and are
// only ever shown as plain text.
class SkillsPaletteSource final : public PaletteSource
{
public:
    using SkillsCallback = std::function<void(const std::optional<QList<SkillSummary>>& skills)>;
    // Asks for the skills of a folder; the callback is told once, and never after `context` is gone.
    using SkillLister = std::function<void(const QString& cwd, QObject* context, SkillsCallback callback)>;

    SkillsPaletteSource(SidecarController& sidecar, const QString& cwd);
    SkillsPaletteSource(SkillLister lister, const QString& cwd);

    QString trigger() const override { return QStringLiteral("/"); }
    QString sourceID() const override { return QStringLiteral("skills"); }
    bool hasLoaded() const override { return m_hasLoaded; }
    void load(QObject* context, LoadDone done) override;
    QList<PaletteEntry> entries(const QString& filter) const override;

    const QString& cwd() const { return m_cwd; }
    const QList<SkillSummary>& skills() const { return m_skills; }

    // Grapheme positions in `name` of a greedy, case-insensitive subsequence match of `filter`, or
    // nothing when some filter character is not found. An empty filter matches with no positions.
    static std::optional<QList<int>> match(const QString& filter, const QString& name);
    // 1000 for a match at the first character, 50 per adjacent pair, less the first position and a
    // quarter of the name's length in graphemes.
    static int score(const QList<int>& positions, int nameLength);

private:
    // A skill's name split once per load, so a keystroke only walks the names.
    struct PreparedName
    {
        QStringList lowered;
        int length = 0;
    };
    void setSkills(const QList<SkillSummary>& skills);
    static std::optional<QList<int>> matchGraphemes(const QStringList& filter, const QStringList& name);

    SkillLister m_lister;
    QString m_cwd;
    bool m_hasLoaded = false;
    QList<SkillSummary> m_skills;
    std::vector<PreparedName> m_prepared;
};
