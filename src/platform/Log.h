#pragma once

#include <QString>

// The one way Kavri writes a log line: the text as it stands, plus a newline, to standard error (which
// the desktop session's journal captures). The line is never used as a format, so text from the engine,
// files or the user is safe to pass. Never pass a secret (keys, tokens, codes, message bodies).
void kavriLog(const QString& line);

// Tests capture log lines here; nullptr restores standard error. Not thread-safe to change while logging.
using KavriLogSink = void (*)(const QString& line);
void setKavriLogSink(KavriLogSink sink);
