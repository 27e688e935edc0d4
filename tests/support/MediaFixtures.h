/*
 * Writes a small mono 16-bit PCM WAV and a QuickTime movie of Motion-JPEG frames, entirely in
 * memory, then saves each in one write. The movie is built bottom-up: each frame is painted and
 * encoded to JPEG first, the JPEGs are packed back to back into the media box, and the sample
 * tables are then filled in from their count and sizes. The file is laid out as ftyp, then mdat,
 * then moov. Every offset in the tables relies on that order, because the frames' position is
 * known before the movie header is built.
 */
#pragma once

// Small media files for tests and screenshots, written from code so no encoder has to be installed:
// a PCM WAV tone and a QuickTime movie of Motion-JPEG frames (both play with GStreamer's base and good
// plugin sets).

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <functional>

namespace MediaFixtures {

namespace detail {

// Each of these four appends `v` to `out` in the stated byte order: the box writers use big-endian
// and the WAV writer little-endian.
inline void be16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

inline void be32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

inline void le16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void le32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// One box: its 32-bit size, its four-letter type, then its payload.
inline QByteArray box(const char* type, const QByteArray& payload)
{
    // The size counts the 8 bytes of size and type too, so an empty payload gives a box of size 8.
    QByteArray out;
    be32(out, quint32(8 + payload.size()));
    out.append(type, 4);
    out.append(payload);
    return out;
}

inline QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& payload)
{
    // A full box puts its 4 bytes of version and flags ahead of the payload, inside the plain box.
    QByteArray body;
    be32(body, versionAndFlags);
    body.append(payload);
    return box(type, body);
}

inline QByteArray identityMatrix()
{
    QByteArray m;
    for (quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        be32(m, v);
    return m;
}

} // namespace detail

// Unlike TestSupport::writeFile, this makes no folder, and a short write counts as failure.
inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A mono 16-bit WAV of a sine tone.
inline bool writeWav(const QString& path, double seconds = 2.0, int rate = 22050, double hertz = 440.0)
{
    using namespace detail;
    // For the defaults this gives 2.0 × 22050 = 44100 samples, or 88200 bytes of PCM.
    const int samples = int(seconds * rate);
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i)
        le16(pcm, quint16(qint16(8000 * std::sin(2 * M_PI * hertz * i / rate))));
    QByteArray out("RIFF");
    // The RIFF size counts everything after its own 8 bytes: 36 bytes of header fields plus the
    // PCM.
    le32(out, quint32(36 + pcm.size()));
    out.append("WAVEfmt ", 8);
    le32(out, 16);
    le16(out, 1); // PCM
    le16(out, 1); // mono
    le32(out, quint32(rate));
    // The byte rate is rate × 2, since each mono sample takes 2 bytes; the block align of 2 and 16
    // bits per sample that follow match this.
    le32(out, quint32(rate * 2));
    le16(out, 2);
    le16(out, 16);
    out.append("data", 4);
    le32(out, quint32(pcm.size()));
    out.append(pcm);
    return writeFile(path, out);
}

// A QuickTime movie of `frames` Motion-JPEG frames at `fps`, each drawn by `draw` (given the frame's
// index), with no sound track. `codec` is the sample description's four-letter code: another one
// than "jpeg" makes a movie that no decoder plays.
inline bool writeMotionJpegMovie(const QString& path, QSize size, int frames, int fps,
                                 const std::function<void(QPainter&, int)>& draw, const char* codec = "jpeg")
{
    using namespace detail;
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The painter is closed at the end of this scope so the frame is fully drawn before it
            // is saved.
            QPainter painter(&image);
            draw(painter, i);
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // If any frame fails to encode, the function returns at once and no file is written.
        if (!image.save(&buffer, "JPG", 85))
            return false;
        jpegs << jpeg;
    }

    const QByteArray ftyp = box("ftyp", QByteArray("qt  ") + QByteArray::fromHex("00000200") + "qt  ");
    QByteArray media;
    for (const QByteArray& jpeg : jpegs)
        media.append(jpeg);
    const QByteArray mdat = box("mdat", media);
    // The first JPEG starts right after ftyp and the 8-byte mdat header, since mdat follows ftyp
    // directly.
    const quint32 firstSample = quint32(ftyp.size() + 8);

    const quint32 mediaScale = 600;
    // With 600 units a second, 25 fps gives 24 units per frame. Integer division truncates when
    // fps does not divide 600: 7 fps gives 85.
    const quint32 delta = mediaScale / quint32(fps);
    // For example, 50 frames at 25 fps give 2000 ms, matching the media duration of 50 × 24 = 1200
    // units at 600 a second.
    const quint32 movieDurationMs = quint32(frames) * 1000u / quint32(fps);

    QByteArray mvhd;
    be32(mvhd, 0);
    be32(mvhd, 0);
    be32(mvhd, 1000);
    be32(mvhd, movieDurationMs);
    be32(mvhd, 0x00010000);
    be16(mvhd, 0x0100);
    mvhd.append(QByteArray(10, '\0'));
    mvhd.append(identityMatrix());
    mvhd.append(QByteArray(24, '\0'));
    be32(mvhd, 2);

    QByteArray tkhd;
    be32(tkhd, 0);
    be32(tkhd, 0);
    be32(tkhd, 1);
    be32(tkhd, 0);
    be32(tkhd, movieDurationMs);
    tkhd.append(QByteArray(8, '\0'));
    be16(tkhd, 0);
    be16(tkhd, 0);
    be16(tkhd, 0);
    be16(tkhd, 0);
    tkhd.append(identityMatrix());
    be32(tkhd, quint32(size.width()) << 16);
    be32(tkhd, quint32(size.height()) << 16);

    QByteArray mdhd;
    be32(mdhd, 0);
    be32(mdhd, 0);
    be32(mdhd, mediaScale);
    be32(mdhd, quint32(frames) * delta);
    be16(mdhd, 0x55c4); // "und"
    be16(mdhd, 0);

    QByteArray hdlr;
    be32(hdlr, 0);
    hdlr.append("vide", 4);
    hdlr.append(QByteArray(12, '\0'));
    // The 13 bytes include the terminating NUL of the handler name.
    hdlr.append("VideoHandler", 13);

    QByteArray vmhd;
    be16(vmhd, 0);
    vmhd.append(QByteArray(6, '\0'));

    QByteArray dref;
    be32(dref, 1);
    dref.append(fullBox("url ", 1, {}));

    QByteArray entry;
    entry.append(QByteArray(6, '\0'));
    be16(entry, 1); // data reference index
    entry.append(QByteArray(16, '\0'));
    be16(entry, quint16(size.width()));
    be16(entry, quint16(size.height()));
    be32(entry, 0x00480000);
    be32(entry, 0x00480000);
    be32(entry, 0);
    be16(entry, 1);
    QByteArray compressor(32, '\0');
    // The compressor name is a length byte followed by its 12 characters, padded with zeros to 32
    // bytes.
    compressor[0] = 12;
    compressor.replace(1, 12, "Photo - JPEG");
    entry.append(compressor);
    be16(entry, 24);
    be16(entry, 0xffff);
    QByteArray stsd;
    be32(stsd, 1);
    // The sample entry's type is `codec`, so a code other than "jpeg" still writes a well-formed
    // movie.
    stsd.append(box(codec, entry));

    QByteArray stts;
    // There is one run of `frames` samples, each lasting `delta` units.
    be32(stts, 1);
    be32(stts, quint32(frames));
    be32(stts, delta);
    QByteArray stsc;
    // There is a single chunk holding every frame, so one chunk offset below is enough.
    be32(stsc, 1);
    be32(stsc, 1);
    be32(stsc, quint32(frames));
    be32(stsc, 1);
    QByteArray stsz;
    be32(stsz, 0);
    be32(stsz, quint32(frames));
    for (const QByteArray& jpeg : jpegs)
        be32(stsz, quint32(jpeg.size()));
    QByteArray stco;
    be32(stco, 1);
    be32(stco, firstSample);

    const QByteArray stbl =
        box("stbl", fullBox("stsd", 0, stsd) + fullBox("stts", 0, stts) + fullBox("stsc", 0, stsc) +
                        fullBox("stsz", 0, stsz) + fullBox("stco", 0, stco));
    const QByteArray minf =
        box("minf", fullBox("vmhd", 1, vmhd) + box("dinf", fullBox("dref", 0, dref)) + stbl);
    const QByteArray mdia = box("mdia", fullBox("mdhd", 0, mdhd) + fullBox("hdlr", 0, hdlr) + minf);
    const QByteArray trak = box("trak", fullBox("tkhd", 3, tkhd) + mdia);
    const QByteArray moov = box("moov", fullBox("mvhd", 0, mvhd) + trak);
    return writeFile(path, ftyp + mdat + moov);
}

} // namespace MediaFixtures
