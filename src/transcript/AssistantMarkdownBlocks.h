#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One piece of an assistant reply: prose (shown as Markdown) or a fenced code block.
struct AssistantMarkdownBlock
{
    enum class Kind
    {
        markdown,
        code
    };

    Kind kind = Kind::markdown;
    QString text; // the prose, or the code without its fence lines
    std::optional<QString> language;

    friend bool operator==(const AssistantMarkdownBlock&, const AssistantMarkdownBlock&) = default;
};

// How a reply is cut into prose and fenced code blocks. Pure, no widgets.
namespace AssistantMarkdownBlocks {

struct Fence
{
    QChar marker;
    int runLength = 0;
    std::optional<QString> language;
};

// A run of three or more backticks or tildes after any indent opens or closes a fence; the first word
// of the rest, case kept, is its language.
std::optional<Fence> fenceLine(QStringView line);

// The blocks of `text` in order. A fence is closed only by the same marker with a run at least as
// long (text after the closing run is dropped); a fence left open runs to the end. Code loses one
// final line feed; prose keeps the line feed of each of its lines.
QList<AssistantMarkdownBlock> blocks(QStringView text);

// Line ends made "\n", so "\r\n" and a lone "\r" split lines as the reader sees them. For display
// only: copies use the text as received.
QString normalizedLineEnds(const QString& content);

} // namespace AssistantMarkdownBlocks
