#include "plan/scanheader.h"

#include "plan/scanfile.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

#include <QVarLengthArray>

#include <cstring>

namespace {

// How far from its end a JPEG may hold bytes after its end marker (some writers pad).
constexpr qint64 kJpegTailBytes = 4 * 1024;
// A read beyond the head takes at least this many bytes: the rest of a directory and the values
// it points to usually lie right after it.
constexpr qint64 kWindowBytes = 16 * 1024;

quint16 be16(const char* p) { return quint16((uchar(p[0]) << 8) | uchar(p[1])); }
quint32 be32(const char* p) { return (quint32(be16(p)) << 16) | be16(p + 2); }

// Numbers of a TIFF structure in its byte order.
struct Endian {
    bool little = true;
    quint16 u16(const char* p) const { return little ? quint16(uchar(p[0]) | (uchar(p[1]) << 8)) : be16(p); }
    quint32 u32(const char* p) const
    {
        return little ? quint32(u16(p)) | (quint32(u16(p + 2)) << 16) : be32(p);
    }
};

ScanHeader::Format Sniff(const QByteArray& head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return ScanHeader::Jpeg;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return ScanHeader::Tiff;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return ScanHeader::Png;
    return ScanHeader::Unknown;
}

ScanHeader damaged(ScanHeader h, const QString& problem)
{
    h.status = ScanHeader::Damaged;
    h.problem = problem;
    return h;
}

double perInch(double value, int unit /* 1 inch, 2 centimetre, 3 metre */)
{
    switch (unit) {
    case 1: return value;
    case 2: return value * 2.54;
    case 3: return value * 0.0254;
    default: return 0;
    }
}

// The directory entries of a TIFF structure that matter here. `base` is where the structure
// starts in the file (0 for a TIFF file, the Exif block in a JPEG).
struct TiffFields {
    quint32 width = 0, height = 0;
    int orientation = 1;
    double xres = 0, yres = 0;
    int resUnit = 2; // inch, the TIFF default
    qint64 dataEnd = -1; // end of the image data (strips or tiles), -1 unknown
};

bool ReadTiffDirectory(ScanBytes& bytes, qint64 base, qint64 tiffSize, TiffFields* f, QString* problem)
{
    // Read in place where the bytes were already read; the entries are copied, as reading a
    // value further on may move the window they lie in.
    const char* const hdr = bytes.peek(base, 8);
    if (!hdr) {
        *problem = QStringLiteral("заголовок TIFF обрывается");
        return false;
    }
    Endian e;
    e.little = hdr[0] == 'I' && hdr[1] == 'I';
    const quint32 ifd = e.u32(hdr + 4);
    const char* const countBytes = ifd < 8 || ifd + 2 > tiffSize ? nullptr : bytes.peek(base + ifd, 2);
    if (!countBytes) {
        *problem = QStringLiteral("ссылка на каталог TIFF ведёт за конец файла");
        return false;
    }
    const int count = e.u16(countBytes);
    const char* const entryBytes = ifd + 2 + qint64(count) * 12 > tiffSize
        ? nullptr
        : bytes.peek(base + ifd + 2, qint64(count) * 12);
    if (!entryBytes) {
        *problem = QStringLiteral("каталог TIFF обрывается");
        return false;
    }
    QVarLengthArray<char, 32 * 12> entries(count * 12);
    std::memcpy(entries.data(), entryBytes, size_t(count) * 12);
    auto typeSize = [](int type) {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
        }
    };
    // Whole numbers of an entry (SHORT or LONG), at most `limit` of them.
    auto numbers = [&](const char* entry, int limit, QVarLengthArray<quint32, 8>* out) {
        const int type = e.u16(entry + 2);
        const quint32 n = e.u32(entry + 4);
        const int size = typeSize(type);
        if ((type != 3 && type != 4) || n == 0 || n > quint32(limit))
            return false;
        const char* from = entry + 8;
        if (qint64(n) * size > 4) {
            const quint32 at = e.u32(entry + 8);
            from = qint64(at) + qint64(n) * size > tiffSize ? nullptr : bytes.peek(base + at, qint64(n) * size);
            if (!from)
                return false;
        }
        out->resize(int(n));
        for (quint32 i = 0; i < n; ++i)
            (*out)[int(i)] = type == 3 ? e.u16(from + i * 2) : e.u32(from + i * 4);
        return true;
    };
    // The one whole number of an entry (SHORT or LONG), which stands in the entry itself.
    auto single = [&](const char* entry, quint32* value) {
        const int type = e.u16(entry + 2);
        if ((type != 3 && type != 4) || e.u32(entry + 4) != 1)
            return false;
        *value = type == 3 ? e.u16(entry + 8) : e.u32(entry + 8);
        return true;
    };
    auto rational = [&](const char* entry) {
        if (e.u16(entry + 2) != 5)
            return 0.0;
        const quint32 at = e.u32(entry + 8);
        const char* const value = qint64(at) + 8 > tiffSize ? nullptr : bytes.peek(base + at, 8);
        if (!value)
            return 0.0;
        const quint32 den = e.u32(value + 4);
        return den ? double(e.u32(value)) / den : 0.0;
    };

    QVarLengthArray<quint32, 8> offsets, lengths;
    for (int i = 0; i < count; ++i) {
        const char* entry = entries.constData() + i * 12;
        quint32 v = 0;
        switch (e.u16(entry)) {
        case 256: if (single(entry, &v)) f->width = v; break;
        case 257: if (single(entry, &v)) f->height = v; break;
        case 274: if (single(entry, &v)) f->orientation = int(v); break;
        case 282: f->xres = rational(entry); break;
        case 283: f->yres = rational(entry); break;
        case 296: if (single(entry, &v)) f->resUnit = int(v); break;
        case 273: case 324: numbers(entry, 1 << 20, &offsets); break;
        case 279: case 325: numbers(entry, 1 << 20, &lengths); break;
        default: break;
        }
    }
    if (!offsets.isEmpty() && offsets.size() == lengths.size()) {
        qint64 end = 0;
        for (int i = 0; i < offsets.size(); ++i)
            end = qMax(end, qint64(offsets[i]) + lengths[i]);
        f->dataEnd = end;
    }
    return true;
}

// TIFF resolution units: 1 none, 2 inch, 3 centimetre.
double TiffDpi(double value, int unit)
{
    return unit == 2 ? value : unit == 3 ? value * 2.54 : 0;
}

// Whether FF D9 stands anywhere in `tail`; looked for from the end, where it nearly always is.
bool holdsEndMarker(const char* p, qint64 size)
{
    for (qint64 k = size - 2; k >= 0; --k) {
        if (uchar(p[k]) == 0xFF && uchar(p[k + 1]) == 0xD9)
            return true;
    }
    return false;
}

ScanHeader ReadJpeg(ScanBytes& bytes, ScanHeader h)
{
    qint64 at = 2;
    double jfifX = 0, jfifY = 0, exifX = 0, exifY = 0;
    bool frame = false;
    // The markers are read in place, where the head already holds them.
    while (!frame) {
        const char* const mark = bytes.peek(at, 2);
        if (!mark)
            return damaged(h, QStringLiteral("файл обрывается в заголовке JPEG"));
        if (uchar(mark[0]) != 0xFF)
            return damaged(h, QStringLiteral("заголовок JPEG повреждён"));
        const uchar marker = uchar(mark[1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return damaged(h, QStringLiteral("в файле JPEG нет описания кадра (размеров изображения)"));
        const char* const lengthBytes = bytes.peek(at + 2, 2);
        if (!lengthBytes)
            return damaged(h, QStringLiteral("файл обрывается в заголовке JPEG"));
        const int length = be16(lengthBytes);
        if (length < 2)
            return damaged(h, QStringLiteral("заголовок JPEG повреждён"));
        const qint64 data = at + 4;
        const int dataLen = length - 2;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            const char* const frameBytes = dataLen < 6 ? nullptr : bytes.peek(data, 6);
            if (!frameBytes)
                return damaged(h, QStringLiteral("файл обрывается в заголовке JPEG"));
            h.height = be16(frameBytes + 1);
            h.width = be16(frameBytes + 3);
            frame = true;
        } else if (const char* const jfif = marker == 0xE0 && dataLen >= 12 ? bytes.peek(data, 12) : nullptr;
                   jfif && std::memcmp(jfif, "JFIF\0", 5) == 0) {
            const int units = uchar(jfif[7]);
            jfifX = perInch(be16(jfif + 8), units);
            jfifY = perInch(be16(jfif + 10), units);
        } else if (const char* const exif = marker == 0xE1 && dataLen >= 14 ? bytes.peek(data, 6) : nullptr;
                   exif && std::memcmp(exif, "Exif\0\0", 6) == 0) {
            TiffFields t;
            QString ignored;
            if (ReadTiffDirectory(bytes, data + 6, dataLen - 6, &t, &ignored)) {
                h.orientation = t.orientation >= 1 && t.orientation <= 8 ? t.orientation : 1;
                exifX = TiffDpi(t.xres, t.resUnit);
                exifY = TiffDpi(t.yres, t.resUnit);
            }
        }
        at = data + dataLen;
    }
    if (h.width <= 0 || h.height <= 0)
        return damaged(h, QStringLiteral("в заголовке JPEG нулевой размер изображения"));
    h.dpiX = jfifX > 0 ? jfifX : exifX;
    h.dpiY = jfifY > 0 ? jfifY : exifY;

    // The image must be written to its end marker: a scan cut short by the scanner or a copy
    // stops without it. Within image data 0xFF is always followed by 0x00 or a restart marker,
    // so the pair FF D9 near the end is the end marker.
    const qint64 tailStart = qMax(at, bytes.size() - kJpegTailBytes);
    const char* const tail = bytes.peek(tailStart, bytes.size() - tailStart);
    if (!tail || !holdsEndMarker(tail, bytes.size() - tailStart))
        return damaged(h, QStringLiteral("файл JPEG обрезан: нет конца изображения"));
    h.status = ScanHeader::Ok;
    return h;
}

ScanHeader ReadTiff(ScanBytes& bytes, ScanHeader h)
{
    if (bytes.head().at(2) == '+' || bytes.head().at(3) == '+') {
        h.status = ScanHeader::Ok; // BigTIFF: readable, its sizes are not looked at
        return h;
    }
    TiffFields t;
    QString problem;
    if (!ReadTiffDirectory(bytes, 0, bytes.size(), &t, &problem))
        return damaged(h, problem);
    if (t.width == 0 || t.height == 0)
        return damaged(h, QStringLiteral("в заголовке TIFF нет размеров изображения"));
    if (t.dataEnd > bytes.size())
        return damaged(h, QStringLiteral("файл TIFF обрезан: данные изображения обрываются"));
    h.width = int(qMin<quint32>(t.width, 1u << 30));
    h.height = int(qMin<quint32>(t.height, 1u << 30));
    h.orientation = t.orientation >= 1 && t.orientation <= 8 ? t.orientation : 1;
    h.dpiX = TiffDpi(t.xres, t.resUnit);
    h.dpiY = TiffDpi(t.yres, t.resUnit);
    h.status = ScanHeader::Ok;
    return h;
}

ScanHeader ReadPng(ScanBytes& bytes, ScanHeader h)
{
    QByteArray buf;
    if (!bytes.read(8, 25, &buf) || buf.mid(4, 4) != "IHDR")
        return damaged(h, QStringLiteral("заголовок PNG повреждён"));
    h.width = int(qMin<quint32>(be32(buf.constData() + 8), 1u << 30));
    h.height = int(qMin<quint32>(be32(buf.constData() + 12), 1u << 30));
    if (h.width <= 0 || h.height <= 0)
        return damaged(h, QStringLiteral("в заголовке PNG нулевой размер изображения"));
    // Chunks up to the image data: pHYs holds the resolution.
    qint64 at = 8 + 25;
    for (int guard = 0; guard < 1000 && bytes.read(at, 8, &buf); ++guard) {
        const quint32 length = be32(buf.constData());
        const QByteArray type = buf.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "pHYs" && length == 9 && bytes.read(at + 8, 9, &buf) && buf.at(8) == 1) {
            h.dpiX = be32(buf.constData()) * 0.0254;
            h.dpiY = be32(buf.constData() + 4) * 0.0254;
        }
        at += 12 + qint64(length);
    }
    if (!bytes.read(bytes.size() - 8, 4, &buf) || buf != "IEND")
        return damaged(h, QStringLiteral("файл PNG обрезан: нет конца изображения"));
    h.status = ScanHeader::Ok;
    return h;
}

} // namespace

ScanHeader::Format FormatOfExtension(const QString& ext)
{
    const QString e = ext.trimmed().toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("jpe")
        || e == QLatin1String("jfif"))
        return ScanHeader::Jpeg;
    if (e == QLatin1String("tif") || e == QLatin1String("tiff"))
        return ScanHeader::Tiff;
    if (e == QLatin1String("png"))
        return ScanHeader::Png;
    return ScanHeader::Unknown;
}

QString FormatName(ScanHeader::Format format)
{
    switch (format) {
    case ScanHeader::Jpeg: return QStringLiteral("JPEG");
    case ScanHeader::Tiff: return QStringLiteral("TIFF");
    case ScanHeader::Png: return QStringLiteral("PNG");
    case ScanHeader::Unknown: break;
    }
    return QString();
}

ScanBytes::ScanBytes(ScanFile& file, qint64 size) : m_file(file), m_size(size)
{
}

void ScanBytes::restart(qint64 size)
{
    m_size = size;
    m_head.resize(0); // the room stays for the next head
    m_windowAt = -1;
    m_error.clear();
}

bool ScanBytes::readHead(qint64 headBytes)
{
    if (m_size < 0)
        m_size = m_file.size();
    for (int attempt = 0; attempt < 2 && m_size >= 0; ++attempt) {
        // A small file is read whole, one byte more to see that it has not grown since it was
        // listed; a changed file is measured again.
        const qint64 want = m_size <= WholeBytes ? m_size + 1 : headBytes;
        m_head.resize(int(want));
        const qint64 got = m_file.readAt(0, m_head.data(), want);
        if (got < 0) {
            m_error = m_file.errorString();
            return false;
        }
        m_head.resize(int(got));
        if (m_size <= WholeBytes ? got == m_size : got == want)
            return true;
        m_size = m_file.size();
    }
    if (m_error.isEmpty())
        m_error = m_file.errorString();
    return false;
}

bool ScanBytes::fill(qint64 offset, qint64 len)
{
    const qint64 want = qMin(qMax(len, kWindowBytes), m_size - offset);
    m_window.resize(int(want));
    const qint64 got = m_file.readAt(offset, m_window.data(), want);
    if (got < len) {
        m_windowAt = -1;
        return false;
    }
    m_window.resize(int(got));
    m_windowAt = offset;
    return true;
}

const char* ScanBytes::peek(qint64 offset, qint64 len)
{
    if (offset < 0 || len < 0 || offset + len > m_size)
        return nullptr;
    if (offset + len <= m_head.size())
        return m_head.constData() + offset;
    if (m_windowAt < 0 || offset < m_windowAt || offset + len > m_windowAt + m_window.size()) {
        if (!fill(offset, len))
            return nullptr;
    }
    return m_window.constData() + (offset - m_windowAt);
}

bool ScanBytes::read(qint64 offset, qint64 len, QByteArray* out)
{
    const char* const from = peek(offset, len);
    if (!from)
        return false;
    // into the caller's buffer: a buffer used again for the next field needs no new allocation
    out->resize(int(len));
    if (len > 0)
        std::memcpy(out->data(), from, size_t(len));
    return true;
}

ScanHeader EmptyScanHeader()
{
    ScanHeader h;
    h.status = ScanHeader::Empty;
    h.problem = QStringLiteral("файл пуст (0 байт)");
    return h;
}

ScanHeader ReadScanHeader(const QString& path, ScanHeader::Format expected)
{
    ScanFile file;
    if (!file.open(nullptr, path)) {
        ScanHeader h;
        h.status = ScanHeader::Unreadable;
        h.problem = QStringLiteral("файл не читается: %1").arg(file.errorString());
        return h;
    }
    ScanBytes bytes(file, -1);
    if (!bytes.readHead()) {
        ScanHeader h;
        h.status = ScanHeader::Unreadable;
        h.problem = QStringLiteral("файл не читается: %1").arg(bytes.error());
        return h;
    }
    return ReadScanHeader(bytes, expected);
}

ScanHeader ReadScanHeader(ScanBytes& bytes, ScanHeader::Format expected)
{
    ScanHeader h;
    if (bytes.size() == 0)
        return EmptyScanHeader();
    h.found = Sniff(bytes.head());
    if (h.found == ScanHeader::Unknown && expected == ScanHeader::Unknown) {
        h.status = ScanHeader::Ok; // a kind of file these checks do not know
        return h;
    }
    if (expected != ScanHeader::Unknown && h.found != expected) {
        h.status = ScanHeader::WrongFormat;
        h.problem = h.found == ScanHeader::Unknown
            ? QStringLiteral("файл не является изображением %1, хотя так говорит его расширение").arg(FormatName(expected))
            : QStringLiteral("файл — изображение %1, а по расширению должен быть %2")
                  .arg(FormatName(h.found), FormatName(expected));
        return h;
    }
    switch (h.found) {
    case ScanHeader::Jpeg: return ReadJpeg(bytes, h);
    case ScanHeader::Tiff: return ReadTiff(bytes, h);
    case ScanHeader::Png: return ReadPng(bytes, h);
    case ScanHeader::Unknown: break;
    }
    return h;
}
