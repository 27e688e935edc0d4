#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QString>
#include <QVector>

// The content identity of a transcript, kept up to date one message at a time: each message's
// signature is hashed once per change of that message, and the transcript's value folds the hashes
// together with their positions, so a streamed delta re-hashes one message whatever the chat's length,
// and of that message only its digest (length and ends, TranscriptIdentity::textDigest), whatever the
// reply's length. Two transcripts that differ in any message's signature, its position or the number of
// messages give different values (up to a 64-bit hash collision); equal ones give equal values.
class TranscriptContentSignature final
{
public:
    // Messages before `from` are left out until set() brings each in (a long transcript's older
    // messages, hashed as their rows are made).
    void reset(const QList<ChatMessage>& messages, int from = 0);
    // The message at `index` was appended (index == count) or changed.
    void set(int index, const ChatMessage& message);
    int count() const { return int(m_hashes.size()); }

    // session id | turn-not-ready flag | messages, then "_w" and the width bucket.
    QString identity(const QString& sessionID, bool turnActive, int widthBucket) const;

private:
    static quint64 mix(int index, quint64 hash);

    QVector<quint64> m_hashes;
    quint64 m_folded = 0;
};
