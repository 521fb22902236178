#pragma once
// The members of a zip container (an .xlsx or .ods table) read from its bytes in memory. The
// container is untrusted input: every offset and size is checked against the bytes there are,
// a member is inflated by zlib up to a stated limit, and its CRC is compared.

#include <QByteArray>
#include <QString>
#include <QStringList>

// No member of a table is inflated past this many bytes.
constexpr qint64 MaxZipMemberBytes = 200 * 1024 * 1024;

class ZipArchive {
public:
    // Reads the central directory; false (with a reason) when `bytes` is no zip this program reads.
    bool open(const QByteArray& bytes, QString* error);
    QStringList names() const;
    bool contains(const QString& name) const;
    // The member's bytes; false with a reason when it is missing, damaged, encrypted, packed by a
    // method other than stored or deflate, or larger than MaxZipMemberBytes.
    bool read(const QString& name, QByteArray* out, QString* error) const;

private:
    struct Member {
        QString name;
        quint16 method = 0;
        quint16 flags = 0;
        quint32 crc = 0;
        qint64 packedSize = 0;
        qint64 size = 0;
        qint64 localOffset = 0;
    };
    QByteArray m_bytes;
    QVector<Member> m_members;
};
