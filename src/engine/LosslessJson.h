#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

class JsonLayoutBudget;

// A JSON value read from the engine's tool input that can be written back without changing what the
// engine sent: numbers keep their text exactly as written (an id past 2^53 or "1.0" is shown as is),
// object members come out sorted by key. Standard JSON only; nesting deeper than `maxDepth` is refused
// rather than risking the stack.
class LosslessJson
{
public:
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    static constexpr int maxDepth = 256;

    // The value of `text`, or nothing when it is not one complete JSON value.
    static std::optional<LosslessJson> parse(QStringView text);

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::object; }
    bool isArray() const { return m_kind == Kind::array; }
    bool isString() const { return m_kind == Kind::string; }
    // The string's value, a number's lexeme, "true"/"false"/"null".
    const QString& scalarText() const { return m_scalar; }
    // Members sorted by key (a repeated key keeps its last value).
    const QList<std::pair<QString, LosslessJson>>& members() const { return m_members; }
    const QList<LosslessJson>& items() const { return m_items; }
    // The member under `key`, or null when this is no object or has no such member.
    const LosslessJson* member(const QString& key) const;

    // One member per line, two spaces of indent per level, keys sorted at every level. Kept within a
    // few times `sourceLength`, the length of the text it was read from (JsonLayoutBudget): the
    // padding stops growing past a depth, and levels too deep to lay out within the budget stay on one
    // line under a first line that says so.
    QString pretty(qsizetype sourceLength) const;
    // The same value on one line, without insignificant white space.
    QString compact() const;

private:
    class Reader;

    void countInto(JsonLayoutBudget& budget, int depth) const;
    // Containers above `flatFrom` are laid out a member per line; `spaced` puts a space after commas
    // and colons on one line.
    void write(QString& out, int depth, int flatFrom, bool spaced) const;

    Kind m_kind = Kind::null;
    QString m_scalar;
    QList<LosslessJson> m_items;
    QList<std::pair<QString, LosslessJson>> m_members;
};
