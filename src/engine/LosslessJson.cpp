/*
 * Parses JSON text into a LosslessJson tree with a recursive-descent Reader, and writes the tree
 * back either laid out or on one line. The Reader walks one QStringView with a single position.
 * Each read method starts at its token and leaves the position just past it, and the first error
 * refuses the whole text. Objects are sorted by key once read, and member's binary search depends
 * on that order. pretty first runs countInto so that JsonLayoutBudget can choose the depth from
 * which containers go flat, then write emits text at that depth.
 */
#include "engine/LosslessJson.h"

#include "platform/JsonLayoutBudget.h"

#include <algorithm>

class LosslessJson::Reader
{
public:
    explicit Reader(QStringView text) : m_text(text) {}

    // Succeeds only when one value covers the whole text apart from surrounding white space: "1 2"
    // reads 1, then fails because the position stops short of the end.
    std::optional<LosslessJson> document()
    {
        auto value = readValue(0);
        skipSpace();
        if (!value || m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // At the end it returns a null QChar, which matches none of the characters the readers test
    // for, so every check fails there instead of reading past the text.
    QChar peek() const { return m_pos < m_text.size() ? m_text[m_pos] : QChar(); }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool literal(QStringView word)
    {
        if (m_text.mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    // Depth counts enclosing containers: the top value is 0 and a container at maxDepth may still
    // be read, but any value inside it is refused. This bounds the recursion of readValue,
    // countInto and write.
    std::optional<LosslessJson> readValue(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        skipSpace();
        if (atEnd())
            return std::nullopt;
        LosslessJson value;
        const char16_t c = peek().unicode();
        if (c == '{')
            return readObject(depth);
        if (c == '[')
            return readArray(depth);
        if (c == '"') {
            auto s = readString();
            if (!s)
                return std::nullopt;
            value.m_kind = Kind::string;
            value.m_scalar = *s;
            return value;
        }
        for (const auto* word : {u"true", u"false", u"null"}) {
            const QStringView w(word);
            if (literal(w)) {
                value.m_kind = w == u"null" ? Kind::null : Kind::boolean;
                value.m_scalar = w.toString();
                return value;
            }
        }
        return readNumber();
    }

    // Follows the JSON number grammar and stores the matched text as it is: "-1.5e+3" is consumed
    // whole and kept as "-1.5e+3". A leading zero ends the integer part, so in "01" only "0" is
    // taken and the caller then fails on the leftover "1". A lone "-" or "1." is refused.
    std::optional<LosslessJson> readNumber()
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (!atEnd() && peek() >= u'0' && peek() <= u'9')
                ++m_pos;
            return m_pos - from;
        };
        if (peek() == u'-')
            ++m_pos;
        if (peek() == u'0')
            ++m_pos;
        else if (digits() == 0)
            return std::nullopt;
        if (peek() == u'.') {
            ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_pos;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            if (digits() == 0)
                return std::nullopt;
        }
        LosslessJson value;
        value.m_kind = Kind::number;
        value.m_scalar = m_text.mid(start, m_pos - start).toString();
        return value;
    }

    static int hexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    // Called with the position on the opening quote; returns the decoded text and leaves the
    // position after the closing quote. An unescaped character below 0x20, an unknown escape or a
    // missing closing quote refuses the string.
    std::optional<QString> readString()
    {
        ++m_pos; // opening quote
        QString out;
        while (!atEnd()) {
            const QChar c = m_text[m_pos++];
            if (c == u'"')
                return out;
            if (c.unicode() < 0x20)
                return std::nullopt;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const char16_t e = m_text[m_pos++].unicode();
            switch (e) {
            case '"':
                out.append(u'"');
                break;
            case '\\':
                out.append(u'\\');
                break;
            case '/':
                out.append(u'/');
                break;
            case 'b':
                out.append(u'\b');
                break;
            case 'f':
                out.append(u'\f');
                break;
            case 'n':
                out.append(u'\n');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_text[m_pos + i]);
                    if (h < 0)
                        return std::nullopt;
                    code = code * 16 + h;
                }
                m_pos += 4;
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // After a comma a value must follow, so a trailing comma as in "[1,]" reaches readValue at ']'
    // and is refused there. An empty array is recognised only right after the opening bracket.
    std::optional<LosslessJson> readArray(int depth)
    {
        ++m_pos;
        LosslessJson value;
        value.m_kind = Kind::array;
        skipSpace();
        if (peek() == u']') {
            ++m_pos;
            return value;
        }
        for (;;) {
            auto item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            value.m_items.append(std::move(*item));
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u']') {
                ++m_pos;
                return value;
            }
            return std::nullopt;
        }
    }

    std::optional<LosslessJson> readObject(int depth)
    {
        ++m_pos;
        LosslessJson value;
        value.m_kind = Kind::object;
        skipSpace();
        if (peek() == u'}') {
            ++m_pos;
            return value;
        }
        for (;;) {
            skipSpace();
            if (peek() != u'"')
                return std::nullopt;
            auto key = readString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (peek() != u':')
                return std::nullopt;
            ++m_pos;
            auto member = readValue(depth + 1);
            if (!member)
                return std::nullopt;
            value.m_members.append({std::move(*key), std::move(*member)});
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u'}') {
                ++m_pos;
                break;
            }
            return std::nullopt;
        }
        // Sorted by key; of repeated keys the last one written wins, as common JSON readers do.
        std::stable_sort(value.m_members.begin(), value.m_members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The sort is stable, so equal keys keep their source order and the last of each run is
        // the last one written: {"b":1,"a":2,"b":3} sorts to a:2, b:1, b:3 and keeps a:2, b:3.
        QList<std::pair<QString, LosslessJson>> unique;
        unique.reserve(value.m_members.size());
        for (auto& m : value.m_members) {
            if (!unique.isEmpty() && unique.last().first == m.first)
                unique.last() = std::move(m);
            else
                unique.append(std::move(m));
        }
        value.m_members = std::move(unique);
        return value;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

std::optional<LosslessJson> LosslessJson::parse(QStringView text)
{
    return Reader(text).document();
}

// Binary search over the members that readObject sorted, using the same QString ordering. An array
// or scalar has no members, so the result is null.
const LosslessJson* LosslessJson::member(const QString& key) const
{
    const auto it = std::lower_bound(m_members.begin(), m_members.end(), key,
                                     [](const auto& m, const QString& k) { return m.first < k; });
    if (it == m_members.end() || it->first != key)
        return nullptr;
    return &it->second;
}

QString LosslessJson::pretty(qsizetype sourceLength) const
{
    JsonLayoutBudget budget(sourceLength);
    countInto(budget, 0);
    const int flatFrom = budget.flatFrom();
    QString out;
    // A flatFrom of JsonLayoutBudget::depthCount writes no notice; any other value is announced on
    // a line of its own before the JSON.
    if (flatFrom != JsonLayoutBudget::depthCount)
        out = JsonLayoutBudget::notice(flatFrom) + u'\n';
    write(out, 0, flatFrom, true);
    return out;
}

// flatFrom 0 lays out no container, since no depth lies below it, and spaced false drops the
// spaces after commas and colons: {"a":[1,2]}.
QString LosslessJson::compact() const
{
    QString out;
    write(out, 0, 0, false);
    return out;
}

namespace {

void writeString(QString& out, const QString& s)
{
    out.append(u'"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out.append(u"\\\"");
            break;
        case '\\':
            out.append(u"\\\\");
            break;
        case '\n':
            out.append(u"\\n");
            break;
        case '\r':
            out.append(u"\\r");
            break;
        case '\t':
            out.append(u"\\t");
            break;
        case '\b':
            out.append(u"\\b");
            break;
        case '\f':
            out.append(u"\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

// The length writeString gives `s`.
qsizetype writtenLength(const QString& s)
{
    // Starts at 2 for the quotes. Each branch must match writeString or the budget misjudges the
    // output: a followed by a newline counts 2 + 1 + 2 = 5.
    qsizetype length = 2;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\' || u == '\n' || u == '\r' || u == '\t' || u == '\b' || u == '\f')
            length += 2;
        else if (u < 0x20)
            length += 6;
        else
            length += 1;
    }
    return length;
}

void newline(QString& out, int depth)
{
    out.append(u'\n');
    out.append(QString(JsonLayoutBudget::indent(depth), u' '));
}

} // namespace

// Reports to the budget what write will emit: scalars and escaped strings as flat text, "[]" and
// "{}" as 2 characters, and each non-empty container with its depth, child count and whether it is
// an object. Object keys count at their escaped length.
void LosslessJson::countInto(JsonLayoutBudget& budget, int depth) const
{
    switch (m_kind) {
    case Kind::null:
    case Kind::boolean:
    case Kind::number:
        budget.addFlat(m_scalar.size());
        return;
    case Kind::string:
        budget.addFlat(writtenLength(m_scalar));
        return;
    case Kind::array:
        if (m_items.isEmpty())
            budget.addFlat(2);
        else
            budget.addContainer(depth, m_items.size(), false);
        for (const LosslessJson& item : m_items)
            item.countInto(budget, depth + 1);
        return;
    case Kind::object:
        if (m_members.isEmpty())
            budget.addFlat(2);
        else
            budget.addContainer(depth, m_members.size(), true);
        for (const auto& [key, value] : m_members) {
            budget.addFlat(writtenLength(key));
            value.countInto(budget, depth + 1);
        }
        return;
    }
}

// laidOut depends on the container's own depth. So with flatFrom 1 the top object breaks its lines
// while everything inside stays on one line: {"a":[1,2]} becomes "{", then indent(1) plus "a": [1,
// 2], then "}".
void LosslessJson::write(QString& out, int depth, int flatFrom, bool spaced) const
{
    const bool laidOut = depth < flatFrom;
    const auto separate = [&](qsizetype i) {
        if (i > 0)
            out.append(u',');
        if (laidOut)
            newline(out, depth + 1);
        else if (i > 0 && spaced)
            out.append(u' ');
    };
    switch (m_kind) {
    case Kind::null:
    case Kind::boolean:
    case Kind::number:
        out.append(m_scalar);
        return;
    case Kind::string:
        writeString(out, m_scalar);
        return;
    case Kind::array:
        out.append(u'[');
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            separate(i);
            m_items[i].write(out, depth + 1, flatFrom, spaced);
        }
        // Only a non-empty laid-out container closes on its own line, so an empty one stays "[]",
        // as countInto counted it.
        if (laidOut && !m_items.isEmpty())
            newline(out, depth);
        out.append(u']');
        return;
    case Kind::object:
        out.append(u'{');
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            separate(i);
            writeString(out, m_members[i].first);
            out.append(spaced ? u": " : u":");
            m_members[i].second.write(out, depth + 1, flatFrom, spaced);
        }
        if (laidOut && !m_members.isEmpty())
            newline(out, depth);
        out.append(u'}');
        return;
    }
}
