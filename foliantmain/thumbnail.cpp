/*
 * Reads a scan reduced to fit a box. ReadThumbnail first tries ReadStripTiff, which takes
 * uncompressed strip TIFFs much larger than the box and reads only every step-th row and column
 * straight from the file through StripTiff. It then applies the orientation tag and smooths the
 * result down to the fitted size. When that path declines the file, QImageReader takes the size
 * from the header and asks the format plugin for a scaled decode at low quality. A failure gives a
 * null image, with its text written through the error pointer when one is given.
 */
#include "foliantmain/thumbnail.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <QVector>
#include <QtEndian>

namespace {

// An uncompressed TIFF, read row by row: only the rows and pixels a thumbnail keeps are read
// from its strips, so a 72 MB scan costs a few megabytes. Other TIFFs go through Qt's plugin.
class StripTiff {
public:
    explicit StripTiff(const QString& path) : m_file(path) {}

    // Reads the first directory; false for anything but 8-bit grey or RGB, or 1-bit grey, in
    // uncompressed chunky strips.
    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_size = m_file.size();
        // The header is the byte-order mark, the magic 42 and the offset of the first directory.
        const QByteArray head = m_file.read(8);
        if (head.size() < 8)
            return false;
        if (head.startsWith(QByteArray("II*\0", 4)))
            m_little = true;
        else if (head.startsWith(QByteArray("MM\0*", 4)))
            m_little = false;
        else
            return false;
        // u32 and u16 read in m_little's order, so the order must be settled before any number is
        // read.
        const quint32 ifd = u32(head.constData() + 4);
        QByteArray count;
        if (!readAt(ifd, 2, &count))
            return false;
        const int n = u16(count.constData());
        QByteArray entries;
        // Each entry is 12 bytes: tag, type, count, then the value itself or an offset to it.
        if (n <= 0 || !readAt(qint64(ifd) + 2, qint64(n) * 12, &entries))
            return false;
        // Defaults for absent tags: uncompressed, chunky, one bit a sample.
        int compression = 1, planar = 1, bits = 1;
        for (int i = 0; i < n; ++i) {
            const char* e = entries.constData() + i * 12;
            QVector<quint32> v;
            switch (u16(e)) {
            case 256: if (values(e, &v, 1)) m_width = int(v[0]); break;
            case 257: if (values(e, &v, 1)) m_height = int(v[0]); break;
            // One value a sample, and all must agree, such as 8,8,8 for RGB; a malformed entry
            // leaves the default of 1.
            case 258: if (values(e, &v, 4)) bits = int(v[0]); for (quint32 b : v) if (int(b) != bits) return false; break;
            case 259: if (values(e, &v, 1)) compression = int(v[0]); break;
            case 262: if (values(e, &v, 1)) m_photometric = int(v[0]); break;
            // Unlike other tags, a malformed offsets or counts entry refuses the file, since no
            // default could stand in for it.
            case 273: if (!values(e, &m_offsets, 1 << 20)) return false; break;
            case 274: if (values(e, &v, 1)) m_orientation = int(v[0]); break;
            case 277: if (values(e, &v, 1)) m_samples = int(v[0]); break;
            case 278: if (values(e, &v, 1)) m_rowsPerStrip = qint64(v[0]); break;
            case 279: if (!values(e, &m_counts, 1 << 20)) return false; break;
            case 284: if (values(e, &v, 1)) planar = int(v[0]); break;
            default: break;
            }
        }
        m_bits = bits;
        // Photometric 0 stores white as zero and 1 stores black as zero; sampled inverts the
        // former.
        const bool grey = (m_photometric == 0 || m_photometric == 1) && m_samples == 1 && (bits == 8 || bits == 1);
        const bool rgb = m_photometric == 2 && (m_samples == 3 || m_samples == 4) && bits == 8;
        if (compression != 1 || planar != 1 || !(grey || rgb) || m_width <= 0 || m_height <= 0
            || m_width > (1 << 20) || m_height > (1 << 20) || m_offsets.isEmpty()
            || m_offsets.size() != m_counts.size())
            return false;
        // Without a RowsPerStrip tag the 2^30 default clamps to the height, making one strip of
        // the whole picture.
        m_rowsPerStrip = qBound(qint64(1), m_rowsPerStrip, qint64(m_height));
        // Rows pack to whole bytes: 2500 one-bit pixels take (2500 + 7) / 8 = 313 bytes, and 2500
        // RGB pixels take 7500.
        m_rowBytes = (qint64(m_width) * m_samples * bits + 7) / 8;
        // Rounded up: height 7000 at 64 rows a strip gives 110 strips, the last with 24 rows.
        const qint64 strips = (m_height + m_rowsPerStrip - 1) / m_rowsPerStrip;
        if (m_offsets.size() < strips)
            return false;
        // Every strip must hold its rows and lie inside the file, so sampled can seek to any row
        // without further checks.
        for (int s = 0; s < strips; ++s) {
            const qint64 rows = qMin<qint64>(m_rowsPerStrip, m_height - s * m_rowsPerStrip);
            if (m_counts[s] < rows * m_rowBytes || qint64(m_offsets[s]) + rows * m_rowBytes > m_size)
                return false;
        }
        return true;
    }

    QSize size() const { return QSize(m_width, m_height); }
    int orientation() const { return m_orientation; }

    // Every step-th row and column of the stored picture.
    QImage sampled(int step, QString* error)
    {
        // Rounding up keeps the last partial step: width 1000 at step 3 gives 334 columns, the
        // last from column 999.
        const int w = (m_width + step - 1) / step;
        const int h = (m_height + step - 1) / step;
        // Three bytes a pixel; with four samples the fourth is skipped.
        QImage image(w, h, m_samples == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (image.isNull()) {
            *error = QStringLiteral("недостаточно памяти");
            return QImage();
        }
        QByteArray row(int(m_rowBytes), Qt::Uninitialized);
        for (int y = 0; y < h; ++y) {
            const qint64 source = qint64(y) * step;
            const qint64 strip = source / m_rowsPerStrip;
            // Row 130 at 64 rows a strip lies in strip 2, two rows in, at offset[2] + 2 *
            // rowBytes.
            const qint64 at = m_offsets[int(strip)] + (source % m_rowsPerStrip) * m_rowBytes;
            if (!m_file.seek(at) || m_file.read(row.data(), m_rowBytes) != m_rowBytes) {
                *error = m_file.errorString();
                return QImage();
            }
            const uchar* in = reinterpret_cast<const uchar*>(row.constData());
            uchar* out = image.scanLine(y);
            const bool invert = m_photometric == 0;
            for (int x = 0; x < w; ++x) {
                const qint64 sx = qint64(x) * step;
                if (m_samples == 1) {
                    // One-bit pixels pack highest bit first: column 10 is bit 5 of byte 1, shown
                    // as 255 when set.
                    uchar v = m_bits == 8 ? in[sx] : ((in[sx / 8] >> (7 - sx % 8)) & 1) ? 255 : 0;
                    out[x] = invert ? uchar(255 - v) : v;
                } else {
                    const uchar* p = in + sx * m_samples;
                    out[x * 3] = p[0];
                    out[x * 3 + 1] = p[1];
                    out[x * 3 + 2] = p[2];
                }
            }
        }
        return image;
    }

private:
    quint16 u16(const char* p) const { return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 u32(const char* p) const { return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }
    bool readAt(qint64 at, qint64 len, QByteArray* out)
    {
        // Ranges past the file's end are refused before seeking, so directory offsets cannot reach
        // beyond the file.
        if (at < 0 || len < 0 || at + len > m_size || !m_file.seek(at))
            return false;
        *out = m_file.read(len);
        return out->size() == len;
    }
    // The SHORT or LONG values of a directory entry, at most `limit`.
    bool values(const char* e, QVector<quint32>* out, int limit)
    {
        const int type = u16(e + 2);
        const quint32 n = u32(e + 4);
        // Only SHORT (3) and LONG (4) types are taken; a zero count or one above the limit refuses
        // the entry.
        if ((type != 3 && type != 4) || n == 0 || n > quint32(limit))
            return false;
        const int width = type == 3 ? 2 : 4;
        QByteArray data;
        // Values that fit in four bytes sit in the entry itself, larger lists at the offset it
        // holds: two SHORTs fit, three do not.
        if (n * width <= 4)
            data = QByteArray(e + 8, 4);
        else if (!readAt(u32(e + 8), qint64(n) * width, &data))
            return false;
        out->resize(int(n));
        for (quint32 i = 0; i < n; ++i)
            (*out)[int(i)] = type == 3 ? u16(data.constData() + i * 2) : u32(data.constData() + i * 4);
        return true;
    }

    QFile m_file;
    qint64 m_size = 0;
    bool m_little = true;
    int m_width = 0, m_height = 0, m_samples = 1, m_bits = 1, m_photometric = 1, m_orientation = 1;
    // Large enough to mean one strip until open clamps it to the height.
    qint64 m_rowsPerStrip = 1 << 30;
    qint64 m_rowBytes = 0;
    QVector<quint32> m_offsets, m_counts;
};

// The picture as its orientation tag (1..8) says it is meant to be seen.
QImage Oriented(const QImage& image, int orientation)
{
    // Only one case runs, so rotate, which changes turn in place and returns it, starts from
    // identity each time.
    QTransform turn;
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // Orientations 5 to 8 include a quarter turn, so they swap width and height.
    case 5: return image.mirrored(false, true).transformed(turn.rotate(90));
    case 6: return image.transformed(turn.rotate(90));
    case 7: return image.mirrored(true, false).transformed(turn.rotate(90));
    case 8: return image.transformed(turn.rotate(270));
    default: return image;
    }
}

// An uncompressed TIFF larger than the box, read from the rows it needs; a null image when the
// file is not such a TIFF (then Qt's plugin reads it).
QImage ReadStripTiff(const QString& path, const QSize& box, bool* handled, QString* error)
{
    *handled = false;
    StripTiff tiff(path);
    if (box.isEmpty() || !tiff.open())
        return QImage();
    const bool turned = tiff.orientation() >= 5 && tiff.orientation() <= 8;
    const QSize shown = turned ? tiff.size().transposed() : tiff.size();
    // At least 1 x 1, so the divisions below never divide by zero.
    const QSize fitted = shown.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Rows and columns kept: about twice the box, smoothed down to it afterwards.
    const int step = qMax(1, qMin(shown.width() / (2 * fitted.width()), shown.height() / (2 * fitted.height())));
    // A picture under about four times the fitted size on either side is left to Qt's plugin.
    if (step < 2)
        return QImage();
    *handled = true;
    QString why;
    const QImage sampled = tiff.sampled(step, &why);
    if (sampled.isNull()) {
        if (error)
            *error = why;
        return QImage();
    }
    // fitted is in the orientation as seen, so the turn comes before the scaling.
    return Oriented(sampled, tiff.orientation()).scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage ReadThumbnail(const QString& path, const QSize& box, QString* error)
{
    bool handled = false;
    // handled stays false for files that are not uncompressed strip TIFFs, fail the checks of
    // open, or are too small to sample.
    const QImage strips = ReadStripTiff(path, box, &handled, error);
    if (handled)
        return strips;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size(); // from the header; no pixel is decoded yet
    if (stored.isValid() && !box.isEmpty()) {
        // The box limits the picture as shown, which is the stored one turned for 5..8.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize fitted = shown.scaled(box, Qt::KeepAspectRatio);
        // Only shrinks: a picture already inside the box is read at its own size.
        if (fitted.width() < shown.width()) {
            // The scaled size applies to the stored picture, before the turn, so a turned fit is
            // transposed back.
            const QSize target = turned ? fitted.transposed() : fitted;
            reader.setScaledSize(target.expandedTo(QSize(1, 1)));
        }
    }
    reader.setQuality(25); // the fast IDCT and scaling: a thumbnail needs no more
    QImage image = reader.read();
    // As in the strip path, the error text is written only when a pointer is given.
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}
