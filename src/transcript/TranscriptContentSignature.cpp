#include "transcript/TranscriptContentSignature.h"

#include "transcript/TranscriptIdentity.h"

#include <QHash>

#include <algorithm>

void TranscriptContentSignature::reset(const QList<ChatMessage>& messages, int from)
{
    m_hashes.clear();
    m_folded = 0;
    // 0 stands for a message left out (a real hash of 0 is as likely as any other collision).
    m_hashes.resize(messages.size(), 0);
    for (int i = std::max(0, from); i < messages.size(); ++i)
        set(i, messages.at(i));
}

void TranscriptContentSignature::set(int index, const ChatMessage& message)
{
    const quint64 hash = qHash(TranscriptIdentity::messageSignature(message), size_t(0x9e3779b97f4a7c15ULL));
    if (index < m_hashes.size()) {
        if (m_hashes[index] != 0)
            m_folded ^= mix(index, m_hashes[index]);
        m_hashes[index] = hash;
    } else {
        m_hashes.resize(index + 1, 0);
        m_hashes[index] = hash;
    }
    m_folded ^= mix(index, hash);
}

QString TranscriptContentSignature::identity(const QString& sessionID, bool turnActive, int widthBucket) const
{
    return sessionID + u'|' + (turnActive ? QStringLiteral("true") : QStringLiteral("false")) + u'|' +
           QString::number(m_hashes.size()) + u':' + QString::number(m_folded, 16) + QStringLiteral("_w") +
           QString::number(widthBucket);
}

quint64 TranscriptContentSignature::mix(int index, quint64 hash)
{
    // splitmix64 of the position and the hash: a change at one position cannot cancel one at another.
    quint64 z = hash + 0x9e3779b97f4a7c15ULL * quint64(index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
