#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// One saved chat of a workspace as the recent-chats panel lists it. Identified by `sessionID`.
struct ChatHistoryEntry
{
    QString sessionID; // the transcript's file name without ".jsonl"
    QUrl url;          // the transcript file
    QDateTime modifiedAt;
    QString title; // "Untitled" when the transcript has no usable user text
    std::optional<QString> preview;

    // The date given to a transcript whose modification date cannot be read; sorts last.
    static QDateTime distantPast();

    friend bool operator==(const ChatHistoryEntry&, const ChatHistoryEntry&) = default;
};

Q_DECLARE_METATYPE(ChatHistoryEntry)
