// Reading scans on Linux and the other POSIX systems: openat relative to the folder's descriptor,
// pread at a position.

#include "plan/scanfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

ScanFolder::ScanFolder(const QString& folder) : m_path(folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    m_fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ScanFolder::~ScanFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ScanFolder::isOpen() const
{
    return m_fd >= 0;
}

ScanOpenHook ScanOpenTestHook = nullptr;

ScanFile::ScanFile() = default;

ScanFile::~ScanFile()
{
    close();
}

bool ScanFile::open(const ScanFolder* folder, QStringView name)
{
    close();
    if (ScanOpenTestHook)
        ScanOpenTestHook(name.toString());
    // An ASCII name is its own bytes in every encoding: written out here without a conversion.
    char ascii[256];
    const char* path = ascii;
    QByteArray encoded;
    bool plain = name.size() < qsizetype(sizeof ascii);
    for (qsizetype i = 0; plain && i < name.size(); ++i) {
        const ushort u = name.at(i).unicode();
        plain = u != 0 && u < 0x80;
        ascii[i] = char(u);
    }
    if (plain) {
        ascii[name.size()] = '\0';
    } else {
        encoded = QFile::encodeName(name.toString());
        path = encoded.constData();
    }
    do {
        m_fd = folder ? ::openat(folder->m_fd, path, O_RDONLY | O_CLOEXEC) : ::open(path, O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    return true;
}

bool ScanFile::isOpen() const
{
    return m_fd >= 0;
}

void ScanFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString ScanFile::errorString() const
{
    return m_error;
}

qint64 ScanFile::size()
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return qint64(st.st_size);
}

qint64 ScanFile::readAt(qint64 offset, char* data, qint64 len)
{
    if (m_fd < 0)
        return -1;
    // A regular file gives fewer bytes than asked only at its end: one call is enough, and the
    // end of a small file read whole costs no second call.
    ssize_t n;
    do {
        n = ::pread(m_fd, data, size_t(len), off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_error = qt_error_string(errno);
        return -1;
    }
    return qint64(n);
}
