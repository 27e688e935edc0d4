#pragma once

#include <QString>

// The one way Kavri writes a log line: the text as it stands, plus a newline, to standard error (which
// the desktop session's journal captures). The line is never used as a format, so text from the engine,
// files or the user is safe to pass. Never pass a secret (keys, tokens, codes, message bodies).
//
// The log stays bounded whatever the engine sends: a line equal to the one before is not written again
// but counted, and the count written once another line comes (and every `kavriLogFoldLimit` repeats);
// and where standard error is a regular file (a redirection, the session's error file) that has passed
// `kavriLogRotateAfterBytes`, it is renamed with ".1" (replacing an older one) and a new file goes on at
// its name, so the two hold at most about twice that. The journal bounds its own files.
void kavriLog(const QString& line);

inline constexpr qint64 kavriLogRotateAfterBytes = qint64(4) << 20;
inline constexpr qint64 kavriLogFoldLimit = 10000;

// Tests capture log lines here; nullptr restores standard error. Not thread-safe to change while logging.
using KavriLogSink = void (*)(const QString& line);
void setKavriLogSink(KavriLogSink sink);

// Text from outside the app (the engine above all) made fit for a log line: at most 200 characters of
// it, then "…" and its length when there was more; control characters, line and paragraph separators
// and backslashes escaped ("\n", "\x1b", "\u2028", "\\"), so it can neither forge a line nor flood
// the log. Every log line that quotes such text passes it through here.
QString loggableText(QStringView text);
