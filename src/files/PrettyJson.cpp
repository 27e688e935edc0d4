#include "files/PrettyJson.h"

#include <QList>

#include <algorithm>
#include <memory>

namespace {

constexpr int maxDepth = 256;

struct Value
{
    enum class Type
    {
        scalar,
        array,
        object
    };
    Type type = Type::scalar;
    // The scalar as written (number, string with its quotes and escapes, true, false, null).
    QString lexeme;
    QList<std::shared_ptr<Value>> items;
    // Object members: the key as written, the decoded key to sort by, and the value.
    struct Member
    {
        QString keyLexeme;
        QString key;
        std::shared_ptr<Value> value;
    };
    QList<Member> members;
};

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    std::shared_ptr<Value> parseDocument()
    {
        skipSpace();
        if (!at('{') && !at('['))
            return nullptr;
        auto value = parseValue(0);
        if (!value)
            return nullptr;
        skipSpace();
        return m_pos == m_text.size() ? value : nullptr;
    }

private:
    bool at(char c) const { return m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(c); }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                return;
            ++m_pos;
        }
    }

    std::shared_ptr<Value> parseValue(int depth)
    {
        if (depth > maxDepth)
            return nullptr;
        skipSpace();
        if (m_pos >= m_text.size())
            return nullptr;
        if (at('{'))
            return parseObject(depth);
        if (at('['))
            return parseArray(depth);
        auto value = std::make_shared<Value>();
        const qsizetype start = m_pos;
        if (at('"')) {
            if (!parseString(nullptr))
                return nullptr;
        } else if (!parseLiteral() && !parseNumber()) {
            return nullptr;
        }
        value->lexeme = m_text.mid(start, m_pos - start);
        return value;
    }

    bool parseLiteral()
    {
        for (const char* word : {"true", "false", "null"}) {
            const QLatin1StringView w(word);
            if (QStringView(m_text).sliced(m_pos).startsWith(w)) {
                m_pos += w.size();
                return true;
            }
        }
        return false;
    }

    bool digit() const
    {
        return m_pos < m_text.size() && m_text.at(m_pos) >= QLatin1Char('0') &&
               m_text.at(m_pos) <= QLatin1Char('9');
    }

    bool parseNumber()
    {
        if (at('-'))
            ++m_pos;
        if (at('0')) {
            ++m_pos;
        } else if (digit()) {
            while (digit())
                ++m_pos;
        } else {
            return false;
        }
        if (at('.')) {
            ++m_pos;
            if (!digit())
                return false;
            while (digit())
                ++m_pos;
        }
        if (at('e') || at('E')) {
            ++m_pos;
            if (at('+') || at('-'))
                ++m_pos;
            if (!digit())
                return false;
            while (digit())
                ++m_pos;
        }
        return true;
    }

    static int hexValue(QChar c)
    {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return c.unicode() - '0';
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            return c.unicode() - 'a' + 10;
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            return c.unicode() - 'A' + 10;
        return -1;
    }

    bool parseString(QString* decoded)
    {
        ++m_pos; // opening quote
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c.unicode() < 0x20)
                return false;
            if (c != QLatin1Char('\\')) {
                if (decoded)
                    decoded->append(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const QChar e = m_text.at(m_pos++);
            QChar out;
            switch (e.unicode()) {
            case '"':
            case '\\':
            case '/':
                out = e;
                break;
            case 'b':
                out = QLatin1Char('\b');
                break;
            case 'f':
                out = QLatin1Char('\f');
                break;
            case 'n':
                out = QLatin1Char('\n');
                break;
            case 'r':
                out = QLatin1Char('\r');
                break;
            case 't':
                out = QLatin1Char('\t');
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return false;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_text.at(m_pos++));
                    if (h < 0)
                        return false;
                    code = code * 16 + h;
                }
                out = QChar(char16_t(code));
                break;
            }
            default:
                return false;
            }
            if (decoded)
                decoded->append(out);
        }
        return false;
    }

    std::shared_ptr<Value> parseArray(int depth)
    {
        auto value = std::make_shared<Value>();
        value->type = Value::Type::array;
        ++m_pos;
        skipSpace();
        if (at(']')) {
            ++m_pos;
            return value;
        }
        for (;;) {
            auto item = parseValue(depth + 1);
            if (!item)
                return nullptr;
            value->items.append(item);
            skipSpace();
            if (at(',')) {
                ++m_pos;
                continue;
            }
            if (at(']')) {
                ++m_pos;
                return value;
            }
            return nullptr;
        }
    }

    std::shared_ptr<Value> parseObject(int depth)
    {
        auto value = std::make_shared<Value>();
        value->type = Value::Type::object;
        ++m_pos;
        skipSpace();
        if (at('}')) {
            ++m_pos;
            return value;
        }
        for (;;) {
            skipSpace();
            if (!at('"'))
                return nullptr;
            Value::Member member;
            const qsizetype start = m_pos;
            if (!parseString(&member.key))
                return nullptr;
            member.keyLexeme = m_text.mid(start, m_pos - start);
            skipSpace();
            if (!at(':'))
                return nullptr;
            ++m_pos;
            member.value = parseValue(depth + 1);
            if (!member.value)
                return nullptr;
            value->members.append(std::move(member));
            skipSpace();
            if (at(',')) {
                ++m_pos;
                continue;
            }
            if (at('}')) {
                ++m_pos;
                sortMembers(value->members);
                return value;
            }
            return nullptr;
        }
    }

    // Sorts by decoded key once the object is read; a repeated key keeps its last key text and value,
    // as a dictionary would. The stable sort keeps repeats in reading order, so the last of a run of
    // equal keys is the last one read. One sort per object: looking each key up among those already
    // read made an object of many keys cost the square of their number.
    static void sortMembers(QList<Value::Member>& members)
    {
        std::stable_sort(members.begin(), members.end(),
                         [](const Value::Member& a, const Value::Member& b) { return a.key < b.key; });
        qsizetype kept = 0;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members.at(i + 1).key == members.at(i).key)
                continue;
            if (kept != i)
                members[kept] = std::move(members[i]);
            ++kept;
        }
        members.resize(kept);
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

void write(const Value& value, int indent, QString& out)
{
    const QString pad(indent * 2, QLatin1Char(' '));
    const QString innerPad((indent + 1) * 2, QLatin1Char(' '));
    switch (value.type) {
    case Value::Type::scalar:
        out += value.lexeme;
        return;
    case Value::Type::array:
        if (value.items.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < value.items.size(); ++i) {
            out += innerPad;
            write(*value.items.at(i), indent + 1, out);
            out += i + 1 < value.items.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += pad + QLatin1Char(']');
        return;
    case Value::Type::object: {
        if (value.members.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        const QList<Value::Member>& members = value.members;
        out += QStringLiteral("{\n");
        for (qsizetype i = 0; i < members.size(); ++i) {
            out += innerPad + members.at(i).keyLexeme + QStringLiteral(" : ");
            write(*members.at(i).value, indent + 1, out);
            out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += pad + QLatin1Char('}');
        return;
    }
    }
}

} // namespace

namespace PrettyJson {

std::optional<QString> format(const QString& text)
{
    Parser parser(text);
    const std::shared_ptr<Value> root = parser.parseDocument();
    if (!root)
        return std::nullopt;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    write(*root, 0, out);
    return out;
}

} // namespace PrettyJson
