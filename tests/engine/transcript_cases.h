#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

struct TranscriptCase
{
    const char* name;
    QByteArray transcript; // the file's bytes
    QStringList expected;  // message outlines, or {title, preview} for summaries ("-" for none)
};

QList<TranscriptCase> messageCases();
QList<TranscriptCase> summaryCases();
QList<TranscriptCase>
outputTextCases(); // transcript: one output value as JSON; expected: {text, "error"|"ok"}
