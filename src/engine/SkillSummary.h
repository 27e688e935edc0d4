#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

// One skill that the engine offers for the composer's "/" palette. Identified by `name`.
struct SkillSummary
{
    QString name;
    QString description;

    friend bool operator==(const SkillSummary&, const SkillSummary&) = default;
};

inline size_t qHash(const SkillSummary& skill, size_t seed = 0)
{
    return qHashMulti(seed, skill.name, skill.description);
}

Q_DECLARE_METATYPE(SkillSummary)
