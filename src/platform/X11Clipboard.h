#pragma once

#include <QString>

#include <atomic>

// The text another program offers on the X clipboard, read over a connection of this module's own, for
// a worker thread: Qt's clipboard reads it on the window's thread and in one piece, which held the
// window for a second and more for 50 MB (the owner sends a text that long in increments, each one a
// round trip). Nothing here touches Qt's own connection or any widget.
namespace X11Clipboard {

enum class Outcome
{
    text,
    // The owner offers no plain text (or there is no owner).
    noText,
    // The owner stopped answering, or the connection broke, part way.
    noAnswer,
    // No X display to read from, or built without X support.
    noDisplay,
};

struct Read
{
    Outcome outcome = Outcome::noDisplay;
    QString text;
};

// The clipboard proper, or the primary selection (what a middle click pastes).
enum class Selection
{
    clipboard,
    primary,
};

// Whether this build can read the X clipboard at all.
bool isAvailable();
// Blocks until the owner has sent all of its text, leaves a gap over `answerLimitMs` between two of
// its answers, or `stop` is set (checked at each answer).
Read readText(Selection selection, int answerLimitMs, const std::atomic_bool& stop);

} // namespace X11Clipboard
