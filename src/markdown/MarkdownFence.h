#pragma once

#include <QString>

#include <optional>

// The one reading of a code fence line that the reply's own line walks share: splitting a reply into
// prose and code blocks, closing a fence a stream left open, stepping over fenced code while balancing
// inline code runs, and finding the lines too long to parse. The parser (cmark-gfm) reads fences by
// CommonMark; these walks read them more loosely, on purpose and the same way everywhere:
// - any indentation of spaces and tabs may come before the fence (CommonMark allows at most three
//   spaces; four make indented code), because models indent fences inside list items and the walks do
//   not track lists;
// - block quote and list markers are not taken off first: a fence after "> " is not seen;
// - a backtick fence's info text may hold backticks, and a line that closes may have text after its run
//   (CommonMark: an info string without backticks; nothing but spaces after a closing run);
// - what counts as a line end is the walk's own (a bare line feed; see each walk).
struct MarkdownFence
{
    QChar marker;                    // ` or ~
    int length = 0;                  // the run of markers, at least three
    std::optional<QString> language; // the first white-space separated word after the run, case kept

    // The fence a line (without its line end) opens or closes, if any.
    static std::optional<MarkdownFence> scan(QStringView line);
    // Whether this line closes the fence `open`: the same marker, a run at least as long.
    bool closes(const MarkdownFence& open) const { return marker == open.marker && length >= open.length; }

    bool operator==(const MarkdownFence&) const = default;
};
