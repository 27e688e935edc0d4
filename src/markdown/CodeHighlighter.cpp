#include "markdown/CodeHighlighter.h"

#include "markdown/CodeStringScan.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace CodeHighlighter {

namespace {

using Roles = std::vector<Role>;

// "." and "^" treat every line break (CR, LF, CR LF, VT, FF, NEL, LS, PS) as a line end, and \b \d \s \w
// follow Unicode, as the patterns were written for.
QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions extra = {})
{
    return QRegularExpression(QStringLiteral("(*ANY)") + pattern,
                              QRegularExpression::UseUnicodePropertiesOption | extra);
}

// Numbers and keywords are scanned by hand: they are the patterns every block of a file goes through,
// and a pattern search costs several times a scan there. Both follow what the Unicode patterns
// \b\d++(?:\.\d++)?\b and \b(?:word|...)\b would match: \d is a decimal digit of any script, a word
// character a letter or number of any script or "_", and a text that is not valid UTF-16 gets no match,
// as a pattern search refuses it.

struct CodePoint
{
    char32_t value = 0;
    int units = 1;
};

CodePoint codePointAt(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return {QChar::surrogateToUcs4(u, text[i + 1].unicode()), 2};
    return {u, 1};
}

constexpr bool isAsciiWordCharacter(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return isAsciiWordCharacter(c);
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isDecimalDigit(char32_t c)
{
    return c < 0x80 ? (c >= u'0' && c <= u'9') : QChar::category(c) == QChar::Number_DecimalDigit;
}

bool isWordAt(QStringView text, qsizetype i)
{
    return i < text.size() && isWordCharacter(codePointAt(text, i).value);
}

bool isWordBefore(QStringView text, qsizetype i)
{
    if (i <= 0)
        return false;
    const char16_t u = text[i - 1].unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && QChar::isHighSurrogate(text[i - 2].unicode()))
        return isWordCharacter(QChar::surrogateToUcs4(text[i - 2].unicode(), u));
    return isWordCharacter(u);
}

// The end of the run of decimal digits at `i`.
qsizetype digitsEnd(QStringView text, qsizetype i)
{
    while (i < text.size()) {
        const CodePoint c = codePointAt(text, i);
        if (!isDecimalDigit(c.value))
            break;
        i += c.units;
    }
    return i;
}

// Valid unless a surrogate is out of its pair: most texts have no surrogate at all, which one quick
// look tells.
bool isValidText(QStringView text)
{
    const bool anySurrogate =
        std::any_of(text.begin(), text.end(), [](QChar c) { return (c.unicode() & 0xF800) == 0xD800; });
    return !anySurrogate || text.isValidUtf16();
}

void colorNumbers(Roles& roles, QStringView text)
{
    if (!isValidText(text))
        return;
    qsizetype i = 0;
    while (i < text.size()) {
        if (const char16_t u = text[i].unicode(); u < 0x80 && (u < u'0' || u > u'9')) {
            ++i;
            continue;
        }
        const CodePoint c = codePointAt(text, i);
        if (!isDecimalDigit(c.value) || isWordBefore(text, i)) {
            i += c.units;
            continue;
        }
        const qsizetype whole = digitsEnd(text, i);
        qsizetype end = -1;
        // The fraction stays optional: "1.5a" still gives "1".
        if (whole + 1 < text.size() && text[whole] == QLatin1Char('.') &&
            isDecimalDigit(codePointAt(text, whole + 1).value)) {
            const qsizetype fraction = digitsEnd(text, whole + 1);
            if (!isWordAt(text, fraction))
                end = fraction;
        }
        if (end < 0 && !isWordAt(text, whole))
            end = whole;
        if (end < 0) {
            i += c.units;
            continue;
        }
        std::fill(roles.begin() + i, roles.begin() + end, Role::number);
        i = end;
    }
}

// A keyword table: the words, sorted, for whole-word lookup; beside them, per first letter, a bit for
// each length a keyword of that letter has, which turns most identifiers away at once.
struct Keywords
{
    std::vector<QString> sorted;
    std::array<quint64, 128> lengthsByFirst{};

    bool contains(QStringView word) const
    {
        const char16_t first = word.front().unicode();
        if (first >= 0x80 || word.size() >= 64 || !(lengthsByFirst[first] & (quint64(1) << word.size())))
            return false;
        return std::binary_search(sorted.begin(), sorted.end(), word,
                                  [](QStringView a, QStringView b) { return a.compare(b) < 0; });
    }
};

Keywords keywordsOf(const QSet<QString>& set)
{
    Keywords keywords;
    keywords.sorted.assign(set.cbegin(), set.cend());
    std::sort(keywords.sorted.begin(), keywords.sorted.end());
    for (const QString& word : keywords.sorted) {
        const char16_t first = word.front().unicode();
        if (first < 0x80 && word.size() < 64)
            keywords.lengthsByFirst[first] |= quint64(1) << word.size();
    }
    return keywords;
}

// Every keyword is made of word characters, so a keyword matches exactly a whole run of them.
// (All ASCII and shorter than 64, as the table needs.)
bool isWholeWordSet(const QSet<QString>& set)
{
    return std::all_of(set.cbegin(), set.cend(), [](const QString& word) {
        return !word.isEmpty() && word.size() < 64 && std::all_of(word.cbegin(), word.cend(), [](QChar c) {
            return isAsciiWordCharacter(c.unicode());
        });
    });
}

void colorKeywords(Roles& roles, QStringView text, const Keywords& keywords)
{
    if (keywords.sorted.empty() || !isValidText(text))
        return;
    // The end of the run of word characters at `i`.
    const auto runEnd = [&text](qsizetype i) {
        while (i < text.size()) {
            if (const char16_t u = text[i].unicode(); u < 0x80) {
                if (!isAsciiWordCharacter(u))
                    break;
                ++i;
                continue;
            }
            const CodePoint d = codePointAt(text, i);
            if (!isWordCharacter(d.value))
                break;
            i += d.units;
        }
        return i;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (const char16_t u = text[i].unicode(); u < 0x80 && !isAsciiWordCharacter(u)) {
            ++i;
            continue;
        }
        const CodePoint c = codePointAt(text, i);
        if (!isWordCharacter(c.value)) {
            i += c.units;
            continue;
        }
        const qsizetype end = runEnd(i + c.units);
        if (keywords.contains(text.sliced(i, end - i)))
            std::fill(roles.begin() + i, roles.begin() + end, Role::keyword);
        i = end;
    }
}

const QRegularExpression& jsonLiteralPattern()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(\b(?:true|false|null)\b)"));
    return re;
}

// "-?" keeps backtracking: in "-:" the dash itself is the key.
const QRegularExpression& yamlKeyPattern()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(^\s*+-?\s*+[A-Za-z0-9_.-]++(?=\s*:))"),
                                                 QRegularExpression::MultilineOption);
    return re;
}

const QRegularExpression& htmlTagPattern()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(</?[A-Za-z][A-Za-z0-9:-]*+)"));
    return re;
}

const QRegularExpression& htmlAttributePattern()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(\s[A-Za-z_:][-A-Za-z0-9_:.]*+(?==))"));
    return re;
}

// A match can only start where a run of name characters starts (a start inside the run would end at the
// same colon as the run's own start, found first), so the look-behind changes no match and keeps a long
// run of letters from being scanned once per position.
const QRegularExpression& cssPropertyPattern()
{
    static const QRegularExpression re = compile(QStringLiteral(R"((?<![-A-Za-z])[-A-Za-z]++\s*+(?=:))"));
    return re;
}

void colorMatches(Roles& roles, const QString& text, const QRegularExpression& re, Role role)
{
    if (!re.isValid())
        return;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        if (start < 0 || end > qsizetype(roles.size()))
            continue;
        std::fill(roles.begin() + start, roles.begin() + end, role);
    }
}

// The whole text at once, for the string scan.
struct FlatText
{
    const QString& text;
    bool has(qsizetype i) const { return i < text.size(); }
    char16_t at(qsizetype i) const { return text.at(i).unicode(); }
};

void colorStrings(Roles& roles, const QString& text)
{
    FlatText flat{text};
    StringFailureMarks failedUpTo{-1, -1, -1};
    scanStrings(
        flat, 0, failedUpTo,
        [&roles](qsizetype start, qsizetype end) {
            std::fill(roles.begin() + start, roles.begin() + end, Role::string);
        },
        [](qsizetype, qsizetype) { return true; });
}

void colorLine(Roles& roles, QStringView line, qsizetype offset, const QString& prefix)
{
    const qsizetype at = line.indexOf(prefix);
    if (at >= 0)
        std::fill(roles.begin() + offset + at, roles.begin() + offset + line.size(), Role::comment);
}

// Comment lines end at line feeds only (reply code blocks).
void colorCommentsAtLineFeeds(Roles& roles, const QString& text, const QString& prefix)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        colorLine(roles, QStringView(text).mid(start, end - start), start, prefix);
        start = end + 1;
    }
}

bool isLineBreak(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Comment lines end at every kind of line break (the editor).
void colorCommentsAtAllBreaks(Roles& roles, const QString& text, const QString& prefix)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start <= n) {
        qsizetype end = start;
        while (end < n && !isLineBreak(text.at(end).unicode()))
            ++end;
        colorLine(roles, QStringView(text).mid(start, end - start), start, prefix);
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

// The YAML key pattern tried at each line start, as a multi-line search would. A failed start is also a
// failure for every line start inside its leading white space (the same run ends at the same place), so
// those are skipped: a file of many blank lines stays linear.
void colorYamlKeys(Roles& roles, const QString& text)
{
    static const QRegularExpression leadingSpace = compile(QStringLiteral(R"(\s*+)"));
    const QRegularExpression& re = yamlKeyPattern();
    const qsizetype n = text.size();
    qsizetype searchFrom = 0;
    qsizetype skipUpTo = -1;
    qsizetype p = 0;
    while (p <= n) {
        if (p >= searchFrom && p > skipUpTo) {
            const auto m = re.match(text, p, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                std::fill(roles.begin() + m.capturedStart(), roles.begin() + m.capturedEnd(), Role::keyword);
                searchFrom = m.capturedEnd();
            } else {
                const auto space = leadingSpace.match(text, p, QRegularExpression::NormalMatch,
                                                      QRegularExpression::AnchorAtOffsetMatchOption);
                skipUpTo = space.hasMatch() ? space.capturedEnd() : p;
            }
        }
        // The next line start: after LF, CR LF, a lone CR, VT, FF, NEL, LS or PS.
        while (p < n && !isRegexLineBreak(text.at(p).unicode()))
            ++p;
        if (p >= n)
            break;
        if (text.at(p) == QLatin1Char('\r') && p + 1 < n && text.at(p + 1) == QLatin1Char('\n'))
            ++p;
        ++p;
    }
}

void colorExtras(Roles& roles, const QString& text, const QString& name)
{
    if (name == QLatin1String("json")) {
        colorMatches(roles, text, jsonLiteralPattern(), Role::keyword);
    } else if (name == QLatin1String("yaml") || name == QLatin1String("yml")) {
        colorYamlKeys(roles, text);
    } else if (name == QLatin1String("html")) {
        colorMatches(roles, text, htmlTagPattern(), Role::keyword);
        colorMatches(roles, text, htmlAttributePattern(), Role::attribute);
    } else if (name == QLatin1String("css")) {
        colorMatches(roles, text, cssPropertyPattern(), Role::keyword);
    }
}

QRegularExpression keywordPattern(const QSet<QString>& set)
{
    QStringList escaped;
    for (const QString& word : set)
        escaped << QRegularExpression::escape(word);
    std::sort(escaped.begin(), escaped.end());
    return compile(QStringLiteral("\\b(?:") + escaped.join(QLatin1Char('|')) + QStringLiteral(")\\b"));
}

// A keyword set, ready to colour with: scanned by hand where every keyword is a whole run of word
// characters (all the editor's sets), by its pattern otherwise (a CSS word such as "font-face").
struct KeywordMatcher
{
    Keywords words;
    std::optional<QRegularExpression> pattern;
};

// One matcher per keyword set, built on first use and never moved (the map's nodes stay put).
const KeywordMatcher& cachedKeywordMatcher(const QSet<QString>& set)
{
    static QMutex mutex;
    static std::map<QString, KeywordMatcher> cache;
    const QMutexLocker lock(&mutex);
    QStringList words(set.cbegin(), set.cend());
    std::sort(words.begin(), words.end());
    const QString key = words.join(QLatin1Char(' '));
    auto it = cache.find(key);
    if (it == cache.end()) {
        KeywordMatcher matcher;
        if (isWholeWordSet(set))
            matcher.words = keywordsOf(set);
        else
            matcher.pattern = keywordPattern(set);
        it = cache.emplace(key, std::move(matcher)).first;
    }
    return it->second;
}

void colorKeywordMatches(Roles& roles, const QString& text, const KeywordMatcher& matcher)
{
    if (matcher.pattern)
        colorMatches(roles, text, *matcher.pattern, Role::keyword);
    else
        colorKeywords(roles, text, matcher.words);
}

QSet<QString> words(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* w : list)
        set.insert(QString::fromLatin1(w));
    return set;
}

const QSet<QString>& swiftWords()
{
    static const QSet<QString> s =
        words({"actor",  "as",     "async", "await",   "case",     "catch",  "class", "defer",
               "else",   "enum",   "false", "for",     "func",     "guard",  "if",    "import",
               "in",     "let",    "nil",   "private", "protocol", "return", "self",  "static",
               "struct", "switch", "throw", "throws",  "true",     "try",    "var",   "while"});
    return s;
}

const QSet<QString>& scriptWords()
{
    static const QSet<QString> s =
        words({"async",   "await", "break",  "case",      "catch", "class",  "const",    "continue",
               "default", "else",  "export", "false",     "for",   "from",   "function", "if",
               "import",  "in",    "let",    "new",       "null",  "return", "switch",   "throw",
               "true",    "try",   "type",   "undefined", "var",   "while"});
    return s;
}

const QSet<QString>& pythonWords()
{
    static const QSet<QString> s =
        words({"and",    "as",     "async",  "await",  "break",   "class", "continue", "def",
               "elif",   "else",   "except", "False",  "finally", "for",   "from",     "if",
               "import", "in",     "is",     "lambda", "None",    "not",   "or",       "pass",
               "raise",  "return", "True",   "try",    "while",   "with",  "yield"});
    return s;
}

const QSet<QString>& shellWords()
{
    static const QSet<QString> s = words({"case", "do", "done", "elif", "else", "esac", "fi", "for",
                                          "function", "if", "in", "select", "then", "until", "while"});
    return s;
}

const QSet<QString>& goWords()
{
    static const QSet<QString> s = words(
        {"break", "case",   "chan",   "const",  "continue", "defer",  "default",   "else", "fallthrough",
         "for",   "func",   "go",     "goto",   "if",       "import", "interface", "map",  "package",
         "range", "return", "select", "struct", "switch",   "type",   "var"});
    return s;
}

bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (name == QLatin1String(n))
            return true;
    }
    return false;
}

std::vector<Span> highlight(const QString& text, const QString& name, const QSet<QString>& keywords,
                            bool commentsAtAllBreaks)
{
    Roles roles(size_t(text.size()), Role::plain);
    if (text.isEmpty())
        return {};
    const QString prefix = lineCommentPrefix(name);
    if (!prefix.isEmpty()) {
        if (commentsAtAllBreaks)
            colorCommentsAtAllBreaks(roles, text, prefix);
        else
            colorCommentsAtLineFeeds(roles, text, prefix);
    }
    colorStrings(roles, text);
    colorNumbers(roles, text);
    colorExtras(roles, text, name);
    if (!keywords.isEmpty())
        colorKeywordMatches(roles, text, cachedKeywordMatcher(keywords));
    return spansOf(roles);
}

} // namespace

QString lineCommentPrefix(const QString& lowerName)
{
    if (isOneOf(lowerName, {"python", "py", "ruby", "rb", "bash", "sh", "zsh", "shell", "yaml", "yml"}))
        return QStringLiteral("#");
    if (lowerName == QLatin1String("json"))
        return QString();
    return QStringLiteral("//");
}

QSet<QString> chatKeywords(const QString& lowerName)
{
    if (lowerName == QLatin1String("swift"))
        return swiftWords();
    if (isOneOf(lowerName, {"javascript", "js", "ts", "tsx", "jsx", "typescript"}))
        return scriptWords();
    if (isOneOf(lowerName, {"python", "py"}))
        return pythonWords();
    if (isOneOf(lowerName, {"bash", "sh", "zsh", "shell"}))
        return shellWords();
    if (isOneOf(lowerName, {"ruby", "rb"})) {
        static const QSet<QString> s =
            words({"begin",  "case", "class",  "def",    "do",   "else", "elsif",  "end",  "false", "if",
                   "module", "nil",  "rescue", "return", "self", "true", "unless", "when", "while", "yield"});
        return s;
    }
    if (lowerName == QLatin1String("go"))
        return goWords();
    if (lowerName == QLatin1String("json"))
        return words({"true", "false", "null"});
    if (lowerName == QLatin1String("html"))
        return words({"doctype", "html", "head", "body", "script", "style"});
    if (lowerName == QLatin1String("css"))
        return words({"important", "media", "keyframes", "from", "to", "supports", "import", "font-face"});
    return {};
}

QSet<QString> highlightKeywords(const QString& languageId)
{
    if (languageId == QLatin1String("swift"))
        return swiftWords();
    if (isOneOf(languageId, {"javascript", "js", "typescript", "ts", "tsx", "jsx"}))
        return scriptWords();
    if (isOneOf(languageId, {"python", "py"}))
        return pythonWords();
    if (isOneOf(languageId, {"bash", "sh", "zsh", "shell"}))
        return shellWords();
    if (isOneOf(languageId, {"ruby", "rb"})) {
        static const QSet<QString> s =
            words({"begin", "case", "class", "def", "do", "else", "elsif", "end", "false", "if", "module",
                   "nil", "return", "self", "true", "unless", "while", "yield"});
        return s;
    }
    if (languageId == QLatin1String("go"))
        return goWords();
    return {};
}

std::vector<Span> chatCodeSpans(const QString& code, const QString& language)
{
    const QString name = language.toLower();
    return highlight(code, name, chatKeywords(name), false);
}

std::vector<Span> highlightCode(const QString& source, const QString& languageId)
{
    if (!isEditorLanguage(languageId))
        return {};
    return highlight(source, languageId, highlightKeywords(languageId), true);
}

bool isEditorLanguage(const QString& languageId)
{
    return !languageId.isEmpty() && languageId != QLatin1String("text");
}

void colorEditorComments(std::vector<Role>& roles, const QString& block, const QString& languageId)
{
    const QString prefix = lineCommentPrefix(languageId);
    if (!prefix.isEmpty())
        colorCommentsAtAllBreaks(roles, block, prefix);
}

bool editorExtrasSpanLines(const QString& languageId)
{
    return isOneOf(languageId, {"yaml", "yml", "css"});
}

bool isBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

void overlayEditorRoles(std::vector<Role>& roles, const QString& block, bool isFirstBlock,
                        const QString& languageId, const QString& window, qsizetype blockStart)
{
    colorNumbers(roles, block);
    // Extras that look at the line break before the block or at other lines run over a larger text;
    // only the block's part of it is kept.
    auto overlayFrom = [&roles, &block](const Roles& wide, qsizetype offset) {
        for (qsizetype k = 0; k < block.size(); ++k) {
            if (wide[size_t(offset + k)] != Role::plain)
                roles[size_t(k)] = wide[size_t(offset + k)];
        }
    };
    if (editorExtrasSpanLines(languageId)) {
        if (window.isEmpty()) {
            colorExtras(roles, block, languageId);
        } else {
            Roles wide(size_t(window.size()), Role::plain);
            colorExtras(wide, window, languageId);
            overlayFrom(wide, blockStart);
        }
    } else if (languageId == QLatin1String("html") && !isFirstBlock) {
        const QString afterBreak = QLatin1Char('\n') + block;
        Roles wide(size_t(afterBreak.size()), Role::plain);
        colorExtras(wide, afterBreak, languageId);
        overlayFrom(wide, 1);
    } else {
        colorExtras(roles, block, languageId);
    }
    // Looked up per block, so cached by the id rather than by the sorted word list.
    static QMutex mutex;
    static std::map<QString, const KeywordMatcher*> byLanguage;
    const KeywordMatcher* keywords = nullptr;
    {
        const QMutexLocker lock(&mutex);
        auto it = byLanguage.find(languageId);
        if (it == byLanguage.end()) {
            const QSet<QString> set = highlightKeywords(languageId);
            it = byLanguage.emplace(languageId, set.isEmpty() ? nullptr : &cachedKeywordMatcher(set)).first;
        }
        keywords = it->second;
    }
    if (keywords)
        colorKeywordMatches(roles, block, *keywords);
}

std::vector<Span> spansOf(const std::vector<Role>& roles)
{
    std::vector<Span> spans;
    const int n = int(roles.size());
    int i = 0;
    while (i < n) {
        const Role role = roles[size_t(i)];
        int j = i + 1;
        while (j < n && roles[size_t(j)] == role)
            ++j;
        if (role != Role::plain)
            spans.push_back(Span{i, j - i, role});
        i = j;
    }
    return spans;
}

std::vector<Role> rolesOf(const std::vector<Span>& spans, int length)
{
    std::vector<Role> roles(size_t(qMax(0, length)), Role::plain);
    for (const Span& s : spans) {
        for (int i = s.start; i < s.start + s.length && i < length; ++i)
            roles[size_t(i)] = s.role;
    }
    return roles;
}

} // namespace CodeHighlighter
