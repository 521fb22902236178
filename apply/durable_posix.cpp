// Durable small files for Linux and the other POSIX systems.

#include "apply/durable.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString* error, int code)
{
    if (error)
        *error = qt_error_string(code);
    return false;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    size_t left = size_t(data.size());
    while (left > 0) {
        // A signal that interrupts the call before any byte is written makes it retry; a partial
        // write moves p on, so the loop ends only when all bytes are out.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Writes, flushes and closes; the file is closed whatever happens.
bool writeSyncClose(int fd, const QByteArray& data)
{
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // close() may change errno, so the write or fsync error is kept and restored, unless close
    // fails with something other than EINTR, whose error is then the one reported.
    const int code = errno;
    if (::close(fd) != 0 && errno != EINTR)
        ok = false;
    else
        errno = code;
    return ok;
}

} // namespace

bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    // The data goes to "<path>.new", truncating one an earlier run left, so the target is only
    // ever replaced by a whole, flushed file.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, errno);
    if (!writeSyncClose(fd, data)) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(error, code ? code : EIO);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    // Flushing the folder makes the rename itself durable; a folder that cannot be opened does not
    // fail the call, since the file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool AppendFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    // Without O_CREAT a missing file fails at open; O_APPEND puts every write at the file's end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    if (!writeSyncClose(fd, data))
        return fail(error, errno ? errno : EIO);
    return true;
}
