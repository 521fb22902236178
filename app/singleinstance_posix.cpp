// The lock off Windows: a file in the user's runtime folder, held with flock(). The kernel
// releases the lock with the last descriptor, i.e. when the process ends in any way.

#include "app/singleinstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty text when there is no usable folder for the lock.
QString LockFilePath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (QDir::isAbsolutePath(runtime) && QDir().mkpath(runtime))
        return runtime + QStringLiteral("/foliant.lock");
    const QString temp = QDir::tempPath(); // empty when the temporary folder does not exist
    if (QDir::isAbsolutePath(temp))
        return temp + QStringLiteral("/foliant-%1.lock").arg(::getuid());
    return QString();
}

} // namespace

InstanceLock AcquireInstanceLock()
{
    const QString lockFile = LockFilePath();
    if (lockFile.isEmpty())
        return InstanceLock::Unavailable;
    const QByteArray path = QFile::encodeName(lockFile);
    // O_CLOEXEC: a viewer started by the program must not inherit the lock and keep it
    // after the program has ended. O_NOFOLLOW: never follow a link planted in a shared folder.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return InstanceLock::Unavailable;

    // A file that belongs to someone else (possible in the shared temporary folder) must not
    // let that user keep us from starting.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return InstanceLock::Unavailable;
    }

    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return InstanceLock::Acquired; // the descriptor stays open for the life of the process
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::AlreadyRunning : InstanceLock::Unavailable;
}
