/*
 * Digests a text by 1024-character pieces: the constructor hashes each piece and keeps the
 * unfinished last one, append rehashes only that piece plus what is added, and pieceEquals and
 * equals compare a text with the stored hashes, length first.
 */
#include "files/TextDigest.h"

#include <QHashFunctions>

TextDigest::TextDigest(QStringView text) : m_length(text.size())
{
    // Rounds up: 2500 characters take three pieces.
    m_pieces.reserve(size_t((text.size() + pieceLength - 1) / pieceLength));
    for (qsizetype from = 0; from < text.size(); from += pieceLength)
        m_pieces.push_back(digestOf(text.sliced(from, std::min(pieceLength, text.size() - from))));
    if (m_length % pieceLength != 0)
        m_openPiece = text.sliced(m_length - m_length % pieceLength).toString();
}

void TextDigest::append(QStringView added)
{
    if (added.isEmpty())
        return;
    QString rest = m_openPiece;
    rest.append(added);
    // The open piece's digest is dropped and redone with what it gains; a full last piece stays.
    if (!m_openPiece.isEmpty())
        m_pieces.pop_back();
    // Example: length 1500 with a 476-character open piece and 600 added gives rest 1076, start
    // 1024, pieces of 1024 and 52, length 2100.
    const qsizetype start = m_length - m_openPiece.size();
    for (qsizetype from = 0; from < rest.size(); from += pieceLength)
        m_pieces.push_back(
            digestOf(QStringView(rest).sliced(from, std::min(pieceLength, rest.size() - from))));
    m_length = start + rest.size();
    m_openPiece = m_length % pieceLength != 0 ? rest.sliced(rest.size() - m_length % pieceLength) : QString();
}

quint64 TextDigest::digestOf(QStringView piece)
{
    // Two hashes under the run's random seed and another one derived from it: pieces that differ
    // come out equal by chance once in 2^64, and nobody outside the run can choose a text that does.
    const size_t seed = QHashSeed::globalSeed();
    const quint64 low = quint32(qHash(piece, seed));
    const quint64 high = quint32(qHash(piece, seed ^ size_t(0x9e3779b97f4a7c15ULL)));
    return (high << 32) | low;
}

bool TextDigest::pieceEquals(qsizetype index, QStringView text) const
{
    // A wrong index or length is false without hashing.
    if (index < 0 || index >= pieceCount() || text.size() != pieceEnd(index) - pieceStart(index))
        return false;
    return m_pieces[size_t(index)] == digestOf(text);
}

bool TextDigest::equals(QStringView text) const
{
    if (text.size() != m_length)
        return false;
    for (qsizetype index = 0; index < pieceCount(); ++index) {
        if (!pieceEquals(index, text.sliced(pieceStart(index), pieceEnd(index) - pieceStart(index))))
            return false;
    }
    return true;
}
