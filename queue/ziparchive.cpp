/*
 * Reads a zip container held in memory. open finds the end-of-directory record near the end of the
 * bytes, walks the central directory and keeps each member's name, method, flags, CRC, sizes and
 * local-header offset, checking that each record lies before that end record. read looks a member
 * up by name, checks its local header and data range against the kept bytes, then copies a stored
 * member or inflates a deflated one with zlib into a buffer of the stated size, and compares the
 * CRC of the result. open must come first: read, names and contains use only what it stored.
 */
#include "queue/ziparchive.h"

#include <QVector>

#include <zlib.h>

namespace {

// Zip stores numbers little-endian, so the bytes 0x34 0x12 at `at` give 0x1234. There is no bounds
// check here; each offset passed in is checked against the bytes beforehand.
quint16 le16(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

quint32 le32(const QByteArray& b, qint64 at)
{
    // Two 16-bit halves, the low half first.
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

QString damaged(const QString& what)
{
    return QStringLiteral("архив zip повреждён (%1)").arg(what);
}

} // namespace

bool ZipArchive::open(const QByteArray& bytes, QString* error)
{
    m_bytes = bytes;
    m_members.clear();
    const qint64 size = bytes.size();
    // The end-of-directory record: 22 bytes and a comment of at most 64 KB, at the end.
    qint64 end = -1;
    // The search runs backwards from the last place where the 22-byte record fits, so the
    // signature nearest the end wins. A 100-byte file is scanned from 78 down to 0; a large one
    // only over its last 65,557 bytes.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 0xFFFF; --at) {
        if (le32(bytes, at) == 0x06054b50u) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        *error = damaged(QStringLiteral("нет оглавления"));
        return false;
    }
    // The entry count, directory size and directory offset sit at bytes 10, 12 and 16 of the
    // record. An all-ones offset marks a ZIP64 archive, which is refused, and the whole directory
    // must end before the record.
    const int count = le16(bytes, end + 10);
    const qint64 dirSize = le32(bytes, end + 12);
    qint64 at = le32(bytes, end + 16);
    if (le32(bytes, end + 16) == 0xFFFFFFFFu || at + dirSize > end) {
        *error = damaged(QStringLiteral("оглавление вне файла"));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Each directory record has 46 fixed bytes before its name, extra field and comment, and
        // they are checked before any field is read.
        if (at + 46 > end || le32(bytes, at) != 0x02014b50u) {
            *error = damaged(QStringLiteral("запись оглавления %1").arg(i + 1));
            return false;
        }
        Member m;
        m.flags = le16(bytes, at + 8);
        m.method = le16(bytes, at + 10);
        m.crc = le32(bytes, at + 16);
        m.packedSize = le32(bytes, at + 20);
        m.size = le32(bytes, at + 24);
        const int nameLength = le16(bytes, at + 28);
        const int extraLength = le16(bytes, at + 30);
        const int commentLength = le16(bytes, at + 32);
        m.localOffset = le32(bytes, at + 42);
        // The next record follows the variable parts: a name of 19 bytes with no extra field or
        // comment puts it at at + 65.
        const qint64 next = at + 46 + nameLength + extraLength + commentLength;
        if (next > end) {
            *error = damaged(QStringLiteral("запись оглавления %1").arg(i + 1));
            return false;
        }
        m.name = QString::fromUtf8(bytes.constData() + at + 46, nameLength);
        m_members.append(m);
        at = next;
    }
    return true;
}

QStringList ZipArchive::names() const
{
    QStringList list;
    for (const Member& m : m_members)
        list.append(m.name);
    return list;
}

bool ZipArchive::contains(const QString& name) const
{
    for (const Member& m : m_members) {
        if (m.name == name)
            return true;
    }
    return false;
}

bool ZipArchive::read(const QString& name, QByteArray* out, QString* error) const
{
    const Member* member = nullptr;
    // There is no break, so of two members with one name the one later in the directory is read.
    for (const Member& m : m_members) {
        if (m.name == name)
            member = &m;
    }
    if (!member) {
        *error = damaged(QStringLiteral("нет части «%1»").arg(name));
        return false;
    }
    const Member& m = *member;
    // Bit 0 of the flags marks an encrypted member.
    if (m.flags & 1) {
        *error = QStringLiteral("таблица защищена паролем");
        return false;
    }
    // The declared size is checked before anything is allocated, so it bounds the output buffer
    // below.
    if (m.size > MaxZipMemberBytes) {
        *error = QStringLiteral("часть «%1» таблицы больше %2 МБ").arg(name).arg(MaxZipMemberBytes / (1024 * 1024));
        return false;
    }
    const qint64 local = m.localOffset;
    if (local + 30 > m_bytes.size() || le32(m_bytes, local) != 0x04034b50u) {
        *error = damaged(QStringLiteral("часть «%1»").arg(name));
        return false;
    }
    // The local header's own name and extra lengths are used, because they may differ from the
    // directory's: a name of 10 and an extra field of 4 put the data at local + 44.
    const qint64 data = local + 30 + le16(m_bytes, local + 26) + le16(m_bytes, local + 28);
    if (data + m.packedSize > m_bytes.size()) {
        *error = damaged(QStringLiteral("часть «%1» обрезана").arg(name));
        return false;
    }
    const auto* packed = reinterpret_cast<const Bytef*>(m_bytes.constData() + data);
    if (m.method == 0) {
        if (m.packedSize != m.size) {
            *error = damaged(QStringLiteral("часть «%1»").arg(name));
            return false;
        }
        *out = QByteArray(m_bytes.constData() + data, int(m.size));
    } else if (m.method == 8) {
        // avail_out stops inflate at the declared size, so it never writes past the buffer; the
        // stream must also end there, filling it exactly.
        out->resize(int(m.size));
        z_stream z{};
        // Negative window bits select raw deflate with no zlib header, which is how zip stores it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *error = damaged(QStringLiteral("zlib"));
            return false;
        }
        z.next_in = const_cast<Bytef*>(packed);
        z.avail_in = uInt(m.packedSize);
        z.next_out = reinterpret_cast<Bytef*>(out->data());
        z.avail_out = uInt(m.size);
        const int rc = inflate(&z, Z_FINISH);
        const bool whole = rc == Z_STREAM_END && qint64(z.total_out) == m.size;
        inflateEnd(&z);
        if (!whole) {
            *error = damaged(QStringLiteral("часть «%1» не распаковывается").arg(name));
            return false;
        }
    } else {
        *error = QStringLiteral("часть «%1» таблицы сжата неизвестным способом (%2)").arg(name).arg(m.method);
        return false;
    }
    // The CRC is taken over the result for both methods, so a stored member is checked too.
    if (crc32(0L, reinterpret_cast<const Bytef*>(out->constData()), uInt(out->size())) != m.crc) {
        *error = damaged(QStringLiteral("контрольная сумма части «%1»").arg(name));
        return false;
    }
    return true;
}
