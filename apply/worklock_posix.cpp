// The lock of the working folder off Windows: flock() on the lock file. The kernel releases it
// with the last descriptor of the open file, i.e. when the holder ends in any way. flock() (not
// fcntl()) locks: they belong to the open file, so a second open in the same process is refused
// too, and closing some other descriptor of the file does not drop the lock.

#include "apply/worklock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace worklockplatform {

namespace {

QString reason(int error)
{
    if (error == ELOOP)
        return QStringLiteral("это символьная ссылка");
    return QString::fromLocal8Bit(std::strerror(error));
}

int openNoFollow(const QByteArray& path, int flags)
{
    int fd;
    do {
        // O_CLOEXEC: a viewer started by the window must not inherit the lock and keep it.
        // O_NONBLOCK: a FIFO of that name must not block the open; it is refused as no regular file.
        fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

Outcome TryLock(const QString& path, bool create, qintptr* handle, QByteArray* holderText, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = openNoFollow(name, create ? O_RDWR | O_CREAT : O_RDONLY);
    int openError = errno;
    if (fd < 0 && create && (openError == EACCES || openError == EROFS)) {
        // Another user's lock file, or one on a read-only disk: locking needs no write right. When
        // there is none to open, the reason is why it could not be made.
        fd = openNoFollow(name, O_RDONLY);
        if (fd < 0 && errno != ENOENT)
            openError = errno;
    }
    if (fd < 0) {
        if (openError == ENOENT && !create)
            return Outcome::Missing;
        *error = reason(openError);
        return Outcome::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("это не обычный файл");
        return Outcome::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        *handle = fd;
        return Outcome::Taken;
    }
    const int lockError = errno;
    if (lockError == EWOULDBLOCK) {
        char buffer[4096];
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
        if (got > 0)
            *holderText = QByteArray(buffer, int(got));
        ::close(fd);
        return Outcome::Busy;
    }
    ::close(fd);
    *error = reason(lockError);
    return Outcome::Failed;
}

bool WriteHolder(qintptr handle, const QByteArray& text)
{
    const int fd = int(handle);
    if (::ftruncate(fd, 0) != 0)
        return false;
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

void Unlock(qintptr handle)
{
    const int fd = int(handle);
    (void)::ftruncate(fd, 0); // fails harmlessly on a descriptor opened read-only
    ::close(fd);
}

QString UserName()
{
    const uid_t uid = ::geteuid();
    if (const struct passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

} // namespace worklockplatform
