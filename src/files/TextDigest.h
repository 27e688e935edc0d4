#pragma once

#include <QString>

#include <algorithm>
#include <vector>

// A text known by its length and a digest of each piece of `pieceLength` characters, in 8 bytes per
// kilobyte: what a document keeps of the text on disk once the editor holds it, so that an
// edited text can still be told equal to it a piece at a time without a second copy of the text.
//
// It keeps the characters of its last, unfinished piece (less than a kilobyte), so that text appended
// to the end is digested without the rest.
//
// What it must never do: depend on anything but the characters (the same text always digests the
// same within a run), or be built from a long text on the UI thread.
class TextDigest
{
public:
    static constexpr qsizetype pieceLength = 1024;

    // The empty text.
    TextDigest() = default;
    explicit TextDigest(QStringView text);

    qsizetype length() const { return m_length; }
    qsizetype pieceCount() const { return qsizetype(m_pieces.size()); }
    // Where piece `index` starts and ends in the text.
    qsizetype pieceStart(qsizetype index) const { return index * pieceLength; }
    qsizetype pieceEnd(qsizetype index) const { return std::min(m_length, (index + 1) * pieceLength); }
    // Whether `text` is the text's piece `index`.
    bool pieceEquals(qsizetype index, QStringView text) const;
    // Whether `text` is the whole text.
    bool equals(QStringView text) const;
    // Makes this the digest of the text followed by `added`, as if built from the whole: a file that
    // only grew is digested by what it gained.
    void append(QStringView added);

    bool operator==(const TextDigest&) const = default;

private:
    static quint64 digestOf(QStringView piece);

    qsizetype m_length = 0;
    std::vector<quint64> m_pieces;
    // The last piece when it is shorter than `pieceLength`, which what is appended completes.
    QString m_openPiece;
};
