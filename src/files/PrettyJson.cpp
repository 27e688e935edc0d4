/*
 * Lays out JSON in two passes. Parser checks for strict JSON, records each value as a Node that
 * points into the text, and reports sizes to a JsonLayoutBudget. format then asks the budget from
 * which depth lines stop breaking. Writer walks the nodes recursively, copying each lexeme
 * unchanged and sorting objects by key with repeats dropped. Parser and Writer hold references to
 * the caller's text and nodes, so those must outlive them.
 */
#include "files/PrettyJson.h"

#include "platform/JsonLayoutBudget.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Bounds the recursion of parseValue and parseContainer, and so of Writer::write over the same
// tree. The top value is depth 0.
constexpr int maxDepth = 256;

// One value of the document, kept as a place in the text rather than a copy of it: a file of a few
// megabytes has millions of values, and a node per value with strings and lists of its own took many
// times the file. The nodes are in document order; a container's items (an object's key and value
// nodes, in turn) follow it up to `end`.
struct Node
{
    enum class Kind : quint8
    {
        scalar,
        key,
        array,
        object
    };
    qint32 start = 0;  // the lexeme of a scalar or key (a string with its quotes and escapes)
    qint32 length = 0; // of that lexeme
    qint32 end = 0;    // the index of the first node after this one and all it holds
    Kind kind = Kind::scalar;
    bool escaped = false; // a key with an escape: its decoded text differs from its lexeme's
};

// Declared ahead because Parser calls it before its definition.
bool parseString(QStringView text, qsizetype& pos, QString* decoded, bool* escaped);

class Parser
{
public:
    Parser(const QString& text, JsonLayoutBudget& budget) : m_text(text), m_budget(budget) {}

    bool parseDocument()
    {
        skipSpace();
        // Only an object or array may stand at the top. A scalar there fails before anything is
        // recorded.
        if (!at('{') && !at('['))
            return false;
        if (!parseValue(0))
            return false;
        skipSpace();
        // Anything but whitespace after the value fails the whole document.
        return m_pos == m_text.size();
    }

    std::vector<Node>& nodes() { return m_nodes; }

private:
    bool at(char c) const { return m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(c); }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // Only JSON's four whitespace characters are skipped. Any other character ends the
            // skip and is judged by the caller.
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                return;
            ++m_pos;
        }
    }

    bool parseValue(int depth)
    {
        if (depth > maxDepth)
            return false;
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        if (at('{') || at('['))
            return parseContainer(depth, at('{'));
        const qsizetype start = m_pos;
        if (at('"')) {
            if (!parseString(m_text, m_pos, nullptr, nullptr))
                return false;
        } else if (!parseLiteral() && !parseNumber()) {
            return false;
        }
        // m_pos is now just past the lexeme, so start to m_pos spans it exactly.
        addLexeme(Node::Kind::scalar, start, false);
        return true;
    }

    void addLexeme(Node::Kind kind, qsizetype start, bool escaped)
    {
        Node node;
        node.kind = kind;
        node.start = qint32(start);
        node.length = qint32(m_pos - start);
        // A lexeme holds no other nodes, so its end is the next index: pushed at index 5, its end
        // is 6.
        node.end = qint32(m_nodes.size() + 1);
        node.escaped = escaped;
        m_nodes.push_back(node);
        m_budget.addFlat(node.length);
    }

    bool parseLiteral()
    {
        // Matches a prefix only. In "truex", "true" is taken and the x then fails the caller's
        // check for a comma, a close or the end.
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

    // Follows JSON's number grammar: an optional minus, then a lone 0 or a run of digits, an
    // optional fraction, and an optional exponent. "01" takes only the 0 and leaves the 1 to fail
    // in the caller. A leading plus is never taken.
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

    bool parseContainer(int depth, bool isObject)
    {
        // Kept as an index, not a reference, because the children's push_back calls may move the
        // vector.
        const size_t index = m_nodes.size();
        Node node;
        node.kind = isObject ? Node::Kind::object : Node::Kind::array;
        node.start = qint32(m_pos);
        m_nodes.push_back(node);
        const char close = isObject ? '}' : ']';
        ++m_pos;
        skipSpace();
        qsizetype count = 0;
        if (at(close)) {
            ++m_pos;
        } else {
            for (;;) {
                // For an object, each item is a key node followed by its value's nodes.
                if (isObject && !parseKey())
                    return false;
                if (!parseValue(depth + 1))
                    return false;
                ++count;
                skipSpace();
                if (at(',')) {
                    ++m_pos;
                    continue;
                }
                if (!at(close))
                    return false;
                ++m_pos;
                break;
            }
        }
        // One past the container's last descendant, so stepping by end skips all it holds.
        m_nodes[index].end = qint32(m_nodes.size());
        // An empty container counts as two flat characters. A filled one is reported with its
        // depth and item count.
        if (count > 0)
            m_budget.addContainer(depth, count, isObject);
        else
            m_budget.addFlat(2);
        return true;
    }

    bool parseKey()
    {
        skipSpace();
        if (!at('"'))
            return false;
        const qsizetype start = m_pos;
        bool escaped = false;
        if (!parseString(m_text, m_pos, nullptr, &escaped))
            return false;
        addLexeme(Node::Kind::key, start, escaped);
        skipSpace();
        if (!at(':'))
            return false;
        ++m_pos;
        return true;
    }

    const QString& m_text;
    JsonLayoutBudget& m_budget;
    std::vector<Node> m_nodes;
    qsizetype m_pos = 0;
};

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads the string whose opening quote is at `pos`, leaving `pos` after its closing quote.
bool parseString(QStringView text, qsizetype& pos, QString* decoded, bool* escaped)
{
    // decoded and escaped may be null: the parser passes null for decoded to check the string
    // without building its text.
    ++pos; // opening quote
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == QLatin1Char('"'))
            return true;
        // JSON forbids raw control characters inside a string.
        if (c.unicode() < 0x20)
            return false;
        if (c != QLatin1Char('\\')) {
            if (decoded)
                decoded->append(c);
            continue;
        }
        if (escaped)
            *escaped = true;
        if (pos >= text.size())
            return false;
        const QChar e = text.at(pos++);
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
            if (pos + 4 > text.size())
                return false;
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hexValue(text.at(pos++));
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
    // Reaching the end before a closing quote fails.
    return false;
}

class Writer
{
public:
    Writer(const QString& text, const std::vector<Node>& nodes, int flatFrom, QString& out)
        : m_text(text), m_nodes(nodes), m_flatFrom(flatFrom), m_out(out)
    {}

    void write(qint32 index, int depth)
    {
        const Node& node = m_nodes[size_t(index)];
        // Scalars and keys are copied exactly as written, so numbers and escapes keep their
        // spelling.
        if (node.kind == Node::Kind::scalar || node.kind == Node::Kind::key) {
            m_out += lexeme(node);
            return;
        }
        const bool isObject = node.kind == Node::Kind::object;
        // An end right after its own index means the container holds nothing.
        if (node.end == index + 1) {
            m_out += isObject ? QStringLiteral("{}") : QStringLiteral("[]");
            return;
        }
        // Below flatFrom, items go on their own indented lines. From flatFrom on, they stay on one
        // line separated by ", ". With flatFrom 2, an array at depth 2 prints as [1, 2, 3].
        const bool laidOut = depth < m_flatFrom;
        const std::vector<qint32> items = isObject ? sortedMembers(index) : itemsOf(index);
        m_out += isObject ? QLatin1Char('{') : QLatin1Char('[');
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                m_out += QLatin1Char(',');
            if (laidOut)
                newLine(depth + 1);
            else if (i > 0)
                m_out += QLatin1Char(' ');
            if (isObject) {
                m_out += lexeme(m_nodes[size_t(items[i])]);
                m_out += QStringLiteral(" : ");
                // The value node always directly follows its key node.
                write(items[i] + 1, depth + 1);
            } else {
                write(items[i], depth + 1);
            }
        }
        if (laidOut)
            newLine(depth);
        m_out += isObject ? QLatin1Char('}') : QLatin1Char(']');
    }

private:
    QStringView lexeme(const Node& node) const { return QStringView(m_text).sliced(node.start, node.length); }

    void newLine(int depth)
    {
        m_out += QLatin1Char('\n');
        // The indent width comes from the budget, so it matches the sizes it allowed for.
        m_out.append(QString(JsonLayoutBudget::indent(depth), QLatin1Char(' ')));
    }

    std::vector<qint32> itemsOf(qint32 index) const
    {
        std::vector<qint32> items;
        // Jumping to each item's end skips its descendants and lands on the next sibling.
        for (qint32 i = index + 1; i < m_nodes[size_t(index)].end; i = m_nodes[size_t(i)].end)
            items.push_back(i);
        return items;
    }

    // The key nodes of an object, sorted by decoded key; a repeated key keeps its last key text and
    // value, as a dictionary would. The stable sort keeps repeats in reading order, so the last of a
    // run of equal keys is the last one read.
    std::vector<qint32> sortedMembers(qint32 index) const
    {
        struct Member
        {
            qint32 key;
            QString decoded; // only for a key with escapes
        };
        std::vector<Member> members;
        // k + 1 is the value, and its end is the next key.
        for (qint32 k = index + 1; k < m_nodes[size_t(index)].end; k = m_nodes[size_t(k) + 1].end) {
            Member member{k, {}};
            const Node& key = m_nodes[size_t(k)];
            if (key.escaped) {
                qsizetype pos = key.start;
                // The result is not checked because the parser already accepted this string. Keys
                // without escapes need no decoding, since their lexeme minus the quotes is their
                // text.
                parseString(m_text, pos, &member.decoded, nullptr);
            }
            members.push_back(std::move(member));
        }
        const auto keyOf = [this](const Member& m) {
            const Node& key = m_nodes[size_t(m.key)];
            // sliced(1, length - 2) drops the surrounding quotes.
            return key.escaped ? QStringView(m.decoded) : lexeme(key).sliced(1, key.length - 2);
        };
        std::stable_sort(members.begin(), members.end(),
                         [&](const Member& a, const Member& b) { return keyOf(a) < keyOf(b); });
        std::vector<qint32> kept;
        kept.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            // Keys read as a(1), b, a(2) sort stably to a(1), a(2), b. a(1) is skipped because the
            // next key is equal, and a(2) and b are kept.
            if (i + 1 < members.size() && keyOf(members[i + 1]) == keyOf(members[i]))
                continue;
            kept.push_back(members[i].key);
        }
        return kept;
    }

    const QString& m_text;
    const std::vector<Node>& m_nodes;
    int m_flatFrom;
    QString& m_out;
};

} // namespace

namespace PrettyJson {

std::optional<QString> format(const QString& text)
{
    // Node offsets and lengths are qint32, so longer texts are not laid out.
    if (text.size() >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    JsonLayoutBudget budget(text.size());
    Parser parser(text, budget);
    if (!parser.parseDocument())
        return std::nullopt;
    const int flatFrom = budget.flatFrom();
    QString out;
    // flatFrom equal to depthCount means every depth is laid out, so no notice line is added.
    if (flatFrom != JsonLayoutBudget::depthCount)
        out = JsonLayoutBudget::notice(flatFrom) + QLatin1Char('\n');
    // Room for the text plus a quarter for the added indentation and line breaks.
    out.reserve(out.size() + text.size() + text.size() / 4);
    // Node 0 is the top object or array, at depth 0.
    Writer(text, parser.nodes(), flatFrom, out).write(0, 0);
    return out;
}

} // namespace PrettyJson
