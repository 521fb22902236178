#pragma once
// Scan files for the tests and benchmarks of the checks: a real header (JPEG, TIFF or PNG) with
// the pixel size, resolution and orientation asked for, then filler bytes up to the size asked
// for and the format's end. No pixel data is real: the checks never decode it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

struct FakeScan {
    enum Format { Jpeg, Tiff, Png };
    Format format = Jpeg;
    int width = 4000;
    int height = 3000;
    int dpi = 300;        // 0: the header gives none
    int orientation = 1;  // Exif / TIFF orientation
    qint64 size = 0;      // total bytes; 0: just the header and a little filler
    int headerPadding = 0; // extra bytes of metadata before the frame (as cameras write)
    QByteArray tag;       // makes the bytes of this scan its own
    bool cutShort = false; // leave out the end of the image
    bool sparse = false;   // write() leaves the filler of the image data as a hole in the file

    QByteArray bytes() const
    {
        switch (format) {
        case Tiff: return tiff();
        case Png: return png();
        case Jpeg: break;
        }
        return jpeg();
    }
    bool write(const QString& path) const
    {
        m_holeAt = -1;
        const QByteArray b = bytes();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (m_holeAt < 0)
            return file.write(b) == b.size();
        // The hole reads as zero bytes and takes no room on disk.
        return file.write(b.left(int(m_holeAt))) == m_holeAt && file.seek(m_holeAt + m_hole)
            && file.write(b.mid(int(m_holeAt))) == b.size() - m_holeAt && file.resize(b.size() + m_hole);
    }

private:
    static QByteArray be16(int v) { QByteArray b(2, 0); qToBigEndian<quint16>(quint16(v), b.data()); return b; }
    static QByteArray be32(quint32 v) { QByteArray b(4, 0); qToBigEndian<quint32>(v, b.data()); return b; }
    static QByteArray le16(int v) { QByteArray b(2, 0); qToLittleEndian<quint16>(quint16(v), b.data()); return b; }
    static QByteArray le32(quint32 v) { QByteArray b(4, 0); qToLittleEndian<quint32>(v, b.data()); return b; }

    // Filler that never holds the byte 0xFF (so no JPEG marker) and starts with the tag.
    QByteArray filler(qint64 n) const
    {
        QByteArray f = tag.left(int(qMax<qint64>(0, n)));
        while (f.size() < n)
            f.append(char('a' + f.size() % 26));
        return f;
    }
    qint64 rest(qint64 used, qint64 minimum) const { return qMax(minimum, size - used); }
    // The filler of the image data, appended to b: a hole when sparse.
    void body(QByteArray& b, qint64 n) const
    {
        if (!sparse || n < 4096) {
            b += filler(n);
            return;
        }
        b += tag;
        m_holeAt = b.size();
        m_hole = n - tag.size();
    }
    mutable qint64 m_holeAt = -1;
    mutable qint64 m_hole = 0;

    QByteArray jpeg() const
    {
        QByteArray b("\xFF\xD8", 2);
        b += QByteArray("\xFF\xE0", 2) + be16(16) + QByteArray("JFIF\0\x01\x01", 7) + char(dpi ? 1 : 0)
            + be16(dpi ? dpi : 1) + be16(dpi ? dpi : 1) + QByteArray(2, 0);
        if (orientation != 1) {
            QByteArray tiffBlock = QByteArray("MM\0*", 4) + be32(8) + be16(1) + be16(0x0112) + be16(3) + be32(1)
                + be16(orientation) + be16(0) + be32(0);
            b += QByteArray("\xFF\xE1", 2) + be16(2 + 6 + tiffBlock.size()) + QByteArray("Exif\0\0", 6) + tiffBlock;
        }
        for (int left = headerPadding; left > 0; left -= 65533) {
            const int n = qMin(left, 65533);
            b += QByteArray("\xFF\xE2", 2) + be16(n + 2) + filler(n);
        }
        b += QByteArray("\xFF\xC0", 2) + be16(17) + char(8) + be16(height) + be16(width) + char(3)
            + QByteArray("\x01\x22\x00\x02\x11\x01\x03\x11\x01", 9);
        body(b, rest(b.size() + 2, 16));
        if (!cutShort)
            b += QByteArray("\xFF\xD9", 2);
        return b;
    }

    QByteArray tiff() const
    {
        const int entries = 8;
        const quint32 ifdEnd = 8 + 2 + entries * 12 + 4;
        const quint32 rationals = ifdEnd;
        const quint32 data = rationals + 16 + quint32(headerPadding);
        const qint64 dataSize = rest(data, 64);
        auto entry = [](int tag, int type, quint32 count, quint32 value) {
            return le16(tag) + le16(type) + le32(count) + (type == 3 ? le16(int(value)) + le16(0) : le32(value));
        };
        QByteArray b = QByteArray("II*\0", 4) + le32(8) + le16(entries);
        b += entry(256, 4, 1, quint32(width));
        b += entry(257, 4, 1, quint32(height));
        b += entry(273, 4, 1, data);
        b += entry(274, 3, 1, quint32(orientation));
        b += entry(279, 4, 1, quint32(dataSize));
        b += entry(282, 5, 1, rationals);
        b += entry(283, 5, 1, rationals + 8);
        b += entry(296, 3, 1, dpi ? 2 : 1);
        b += le32(0);
        b += le32(quint32(dpi ? dpi : 1)) + le32(1) + le32(quint32(dpi ? dpi : 1)) + le32(1);
        b += filler(headerPadding);
        body(b, cutShort ? dataSize / 2 : dataSize);
        return b;
    }

    QByteArray png() const
    {
        auto chunk = [](const char* type, const QByteArray& body) {
            return be32(quint32(body.size())) + QByteArray(type, 4) + body + be32(0);
        };
        QByteArray b("\x89PNG\r\n\x1A\n", 8);
        b += chunk("IHDR", be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x08\x02\0\0\0", 5));
        if (dpi) {
            const quint32 perMetre = quint32(dpi / 0.0254 + 0.5);
            b += chunk("pHYs", be32(perMetre) + be32(perMetre) + char(1));
        }
        const QByteArray end = cutShort ? QByteArray() : chunk("IEND", QByteArray());
        const qint64 idat = rest(b.size() + 12 + end.size(), 16);
        b += be32(quint32(idat)) + QByteArray("IDAT", 4);
        body(b, idat);
        b += be32(0) + end;
        return b;
    }
};
