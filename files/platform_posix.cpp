// File-system calls for Linux and the other POSIX systems.

#include "platform.h"
#include "utf8.h"

#include <QByteArray>
#include <QFile>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringEncoder>
#endif

#include <cerrno>
#include <dlfcn.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#if defined(__linux__) && !defined(FICLONE)
#define FICLONE _IOW(0x94, 9, int)
#endif

namespace {

bool fail(QString* error, int code)
{
    if (error)
        *error = qt_error_string(code);
    return false;
}

// A path in the file system's encoding, for one system call. Qt 6 names files in UTF-8 on every
// POSIX system: a path of a few hundred characters is encoded into the object itself, so that the
// calls made for every scan of a run take no memory for their paths.
class EncodedPath {
public:
    explicit EncodedPath(QStringView path)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        if (path.size() < qsizetype(sizeof m_buffer) / Utf8BytesPerUnit) {
            char* end = WriteUtf8(m_buffer, path);
            if (!end) // a lone half of a surrogate pair: Qt's rule for it
                end = QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless).appendToBuffer(m_buffer, path);
            *end = '\0';
            m_data = m_buffer;
            return;
        }
#endif
        m_bytes = QFile::encodeName(path.toString());
        m_data = m_bytes.constData();
    }
    EncodedPath(const EncodedPath&) = delete;
    EncodedPath& operator=(const EncodedPath&) = delete;
    const char* constData() const { return m_data; }

private:
    char m_buffer[768];
    QByteArray m_bytes;
    const char* m_data = nullptr;
};


// The error a test injects at this point, 0 for none.
int injected(FaultPoint point, const QString& path)
{
    return PlatformFaultTestHook ? PlatformFaultTestHook(point, path) : 0;
}

// Flushes the file to the disk: 0, or the error of the flush (or the one a test injects as its
// result, so that a flush that is skipped or whose result is ignored shows).
int flushResult(int fd, const QString& path)
{
    const int code = ::fsync(fd) == 0 ? 0 : errno;
    const int forced = injected(FaultPoint::Sync, path);
    return forced ? forced : code;
}

// Starts writing the file's data to the disk without waiting for it: a later wait finds it done.
void startWriteBack(int fd)
{
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // only a start: the wait reports errors
#else
    (void)fd;
#endif
}

// The kernel or the file system does not know the no-replace flag.
bool flagUnsupported(int code)
{
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

// Renames with the system's own no-replace rename. Returns 1 on success, 0 on a failure that
// settles the matter (errno set), -1 when the system cannot do it and another way must be tried.
int renameExclusive(const char* source, const char* target)
{
#if defined(__linux__) && defined(SYS_renameat2)
    if (::syscall(SYS_renameat2, AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 1;
    return flagUnsupported(errno) ? -1 : 0;
#elif defined(__APPLE__) && defined(RENAME_EXCL)
    if (::renamex_np(source, target, RENAME_EXCL) == 0)
        return 1;
    return flagUnsupported(errno) ? -1 : 0;
#else
    (void)source;
    (void)target;
    return -1;
#endif
}

bool closeChecked(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool copyByReadWrite(int in, int out)
{
    static const size_t BufferSize = 1 << 20;
    QByteArray buffer(int(BufferSize), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), BufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(out, buffer.constData(), size_t(n)))
            return false;
    }
}

// Copies the content of `in` (at offset 0) to the empty file `out`, in the kernel where it can.
bool copyData(int in, int out, off_t expectedSize)
{
#if defined(__linux__)
    // A clone shares the blocks (Btrfs, XFS): instant and exact.
    if (expectedSize > 0 && ::ioctl(out, FICLONE, in) == 0)
        return true;
#endif
#if defined(__linux__) && defined(SYS_copy_file_range)
    off_t copied = 0;
    for (;;) {
        const ssize_t n = ::syscall(SYS_copy_file_range, in, nullptr, out, nullptr,
                                    size_t(1) << 30, 0u);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            if (copied == 0 && (code == EXDEV || code == EINVAL || code == ENOSYS
                                || code == EOPNOTSUPP || code == EBADF || code == EPERM))
                return copyByReadWrite(in, out);
            return false;
        }
        if (n == 0) {
            // Some file systems report nothing instead of an error: copy it ourselves.
            if (copied == 0 && expectedSize > 0)
                return copyByReadWrite(in, out);
            return true;
        }
        copied += n;
    }
#else
    (void)expectedSize;
    return copyByReadWrite(in, out);
#endif
}

} // namespace

bool PlatformRenameNoReplace(const QString& source, const QString& target, bool* crossDevice,
                             QString* error)
{
    if (crossDevice)
        *crossDevice = false;
    if (const int code = injected(FaultPoint::Rename, target))
        return fail(error, code);
    const EncodedPath s(source);
    const EncodedPath t(target);

    const int done = renameExclusive(s.constData(), t.constData());
    if (done == 1)
        return true;
    if (done == 0) {
        if (errno == EXDEV && crossDevice)
            *crossDevice = true;
        return fail(error, errno);
    }

    // No no-replace rename here: a hard link fails on an existing target by itself.
    if (::link(s.constData(), t.constData()) == 0) {
        if (::unlink(s.constData()) == 0)
            return true;
        const int code = errno;
        ::unlink(t.constData()); // leave things as they were
        return fail(error, code);
    }
    int code = errno;
    if (code == EXDEV) {
        if (crossDevice)
            *crossDevice = true;
        return fail(error, code);
    }
    if (code != EPERM && code != EOPNOTSUPP && code != ENOTSUP && code != EMLINK && code != ENOSYS)
        return fail(error, code);

    // No hard links either (folders, FAT and the like): check, then rename.
    struct stat st;
    if (::lstat(t.constData(), &st) == 0)
        return fail(error, EEXIST);
    if (errno != ENOENT)
        return fail(error, errno);
    if (::rename(s.constData(), t.constData()) == 0)
        return true;
    code = errno;
    if (code == EXDEV && crossDevice)
        *crossDevice = true;
    return fail(error, code);
}

bool PlatformRenameReplace(const QString& source, const QString& target, QString* error)
{
    // rename() replaces a file atomically and refuses to put a file over a folder.
    if (const int code = injected(FaultPoint::Rename, target))
        return fail(error, code);
    if (::rename(EncodedPath(source).constData(), EncodedPath(target).constData()) == 0)
        return true;
    return fail(error, errno);
}

namespace {

// Hands every block of the file to `sink` before it is written: what the sink saw is the copy.
bool copyThrough(int in, int out, const CopySink& sink)
{
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    static const size_t BufferSize = 1 << 20;
    std::vector<char> buffer(BufferSize);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        sink(buffer.data(), qint64(n));
        if (!writeAll(out, buffer.data(), size_t(n)))
            return false;
    }
}

// The copy of PlatformCopyToNewFile; with a sink the bytes pass through this process.
bool copyToNewFile(const QString& source, const QString& target, CopyFlush flush, bool* nameTaken,
                   const CopySink* sink, QString* error)
{
    if (nameTaken)
        *nameTaken = false;
    const EncodedPath s(source);
    const EncodedPath t(target);

    if (const int code = injected(FaultPoint::Open, source))
        return fail(error, code);
    // O_NONBLOCK: a FIFO put where a scan was must not block the open; it is refused below.
    // O_NOFOLLOW: a link put where a scan was is not copied as the file it points to.
    const int in = ::open(s.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0)
        return fail(error, errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int code = errno;
        ::close(in);
        return fail(error, code);
    }
    if (!S_ISREG(st.st_mode)) { // only regular files are copied
        ::close(in);
        return fail(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }

    const int injectedOpen = injected(FaultPoint::Open, target);
    const int out = injectedOpen ? -1 : ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int code = injectedOpen ? injectedOpen : errno;
        if (code == EEXIST && nameTaken)
            *nameTaken = true;
        ::close(in);
        return fail(error, code);
    }

    int code = injected(FaultPoint::Write, target);
    bool ok = code == 0 && (sink && *sink ? copyThrough(in, out, *sink) : copyData(in, out, st.st_size));
    if (!ok && code == 0)
        code = errno;
    if (ok && PlatformCopyTestHook)
        PlatformCopyTestHook(CopyStage::DataWritten, target);

    // The copy must hold all of the source as it is now.
    struct stat srcNow;
    struct stat copy;
    if (ok && (::fstat(in, &srcNow) != 0 || ::fstat(out, &copy) != 0)) {
        ok = false;
        code = errno;
    }
    if (ok && copy.st_size != srcNow.st_size) {
        ok = false;
        code = EIO;
    }
    if (ok) {
        ::fchmod(out, st.st_mode & 0777);
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
#if defined(__APPLE__)
        times[1] = srcNow.st_mtimespec;
#else
        times[1] = srcNow.st_mtim;
#endif
        if (::futimens(out, times) != 0) {
            ok = false;
            code = errno;
        } else if (flush == CopyFlush::Wait) {
            code = flushResult(out, target);
            ok = code == 0;
            if (ok && PlatformCopyTestHook)
                PlatformCopyTestHook(CopyStage::Flushed, target);
        } else if (flush == CopyFlush::StartWriteBack) {
            startWriteBack(out);
        }
    }
    if (!closeChecked(out) && ok) {
        ok = false;
        code = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(t.constData());
        return fail(error, code ? code : EIO);
    }
    return true;
}

} // namespace

bool PlatformCopyToNewFile(const QString& source, const QString& target, CopyFlush flush, bool* nameTaken,
                           QString* error)
{
    return copyToNewFile(source, target, flush, nameTaken, nullptr, error);
}

bool PlatformCopyToNewFileThrough(const QString& source, const QString& target, CopyFlush flush,
                                  bool* nameTaken, const CopySink& sink, QString* error)
{
    return copyToNewFile(source, target, flush, nameTaken, &sink, error);
}

namespace {

// Flushes the folder's entries; 0 or the system's error. Some file systems cannot sync a folder
// (EINVAL): their entries need no flush of their own.
int syncFolderResult(const QString& folder)
{
    const EncodedPath f(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return code;
}

} // namespace

bool PlatformSyncFolder(const QString& folder, QString* error)
{
    int code = syncFolderResult(folder);
    if (const int forced = injected(FaultPoint::Sync, folder))
        code = forced;
    return code == 0 || fail(error, code);
}

bool PlatformFlushWritten(const QString& folder, const QStringList& files, QString* error)
{
    int code = 0;
#if defined(__linux__)
    // One wait for every copy: the file system's own sync, as `sync -f` does.
    (void)files;
    const EncodedPath f(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
    } else {
        if (::syncfs(fd) != 0)
            code = errno;
        ::close(fd);
    }
#else
    for (const QString& file : files) {
        const int fd = ::open(EncodedPath(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        code = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
        if (fd >= 0)
            ::close(fd);
        if (code != 0)
            break;
    }
#endif
    if (code == 0)
        code = syncFolderResult(folder);
    if (const int forced = injected(FaultPoint::Sync, folder))
        code = forced;
    return code == 0 || fail(error, code);
}

bool PlatformRemoveFile(const QString& path, QString* error)
{
    if (const int code = injected(FaultPoint::Remove, path))
        return fail(error, code);
    return ::unlink(EncodedPath(path).constData()) == 0 || fail(error, errno);
}

bool PlatformRemoveEmptyFolder(const QString& folder, bool* notEmpty, QString* error)
{
    *notEmpty = false;
    if (const int code = injected(FaultPoint::Remove, folder))
        return fail(error, code);
    if (::rmdir(EncodedPath(folder).constData()) == 0 || errno == ENOENT)
        return true;
    *notEmpty = errno == ENOTEMPTY || errno == EEXIST;
    return fail(error, errno);
}

namespace {

// What lstat() or fstatat() gave (`done` its result), as PlatformStatNoFollow tells it.
bool statResult(bool done, const struct stat& st, PlatformFileStat* stat, QString* error)
{
    if (!done) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        return fail(error, errno);
    }
    stat->exists = true;
    stat->isFile = S_ISREG(st.st_mode);
    stat->isFolder = S_ISDIR(st.st_mode);
    stat->isLink = S_ISLNK(st.st_mode);
    stat->size = qint64(st.st_size);
#if defined(__APPLE__)
    stat->modifiedMs = qint64(st.st_mtimespec.tv_sec) * 1000 + st.st_mtimespec.tv_nsec / 1000000;
#else
    stat->modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#endif
    stat->device = quint64(st.st_dev);
    stat->node = quint64(st.st_ino);
    return true;
}

} // namespace

bool PlatformStatNoFollow(const QString& path, PlatformFileStat* stat, QString* error)
{
    *stat = PlatformFileStat();
    if (const int code = injected(FaultPoint::Stat, path))
        return fail(error, code);
    struct stat st;
    const bool done = ::lstat(EncodedPath(path.isEmpty() ? QStringLiteral(".") : path).constData(), &st) == 0;
    return statResult(done, st, stat, error);
}

PlatformFolder::PlatformFolder(const QString& folder) : m_path(folder)
{
    do {
        m_fd = ::open(EncodedPath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
}

PlatformFolder::~PlatformFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PlatformStatNoFollowAt(const PlatformFolder& folder, QStringView name, PlatformFileStat* stat, QString* error)
{
    if (folder.m_fd < 0 || PlatformFaultTestHook)
        return PlatformStatNoFollow(folder.pathOf(name), stat, error);
    *stat = PlatformFileStat();
    struct stat st;
    const bool done = ::fstatat(folder.m_fd, EncodedPath(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return statResult(done, st, stat, error);
}

bool PlatformRenameNoReplaceAt(const PlatformFolder& from, QStringView name, const PlatformFolder& to,
                               QStringView newName, bool* crossDevice, QString* error)
{
#if defined(__linux__) && defined(SYS_renameat2)
    if (from.m_fd >= 0 && to.m_fd >= 0 && !PlatformFaultTestHook) {
        if (crossDevice)
            *crossDevice = false;
        const EncodedPath s(name);
        const EncodedPath t(newName);
        if (::syscall(SYS_renameat2, from.m_fd, s.constData(), to.m_fd, t.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (!flagUnsupported(errno)) {
            if (errno == EXDEV && crossDevice)
                *crossDevice = true;
            return fail(error, errno);
        }
    }
#endif
    // No rename relative to folders here (or a test asking about whole paths): the whole paths.
    return PlatformRenameNoReplace(from.pathOf(name), to.pathOf(newName), crossDevice, error);
}

namespace {

bool readRegularFile(const QString& path, bool followLink, QByteArray* data, QString* error, qint64 limit)
{
    if (const int code = injected(FaultPoint::Open, path))
        return fail(error, code);
    // O_NONBLOCK: a FIFO put where a file was must not block the open; it is refused below.
    const int fd = ::open(EncodedPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return fail(error, errno == ELOOP && !followLink ? EMLINK : errno); // ELOOP: the name is a link
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }
    const auto refuse = [fd, error](const QString& reason) {
        ::close(fd);
        if (error)
            *error = reason;
        return false;
    };
    if (!S_ISREG(st.st_mode))
        return refuse(NotRegularFileReason());
    if (qint64(st.st_size) > limit)
        return refuse(TooLargeToReadReason(limit));
    QByteArray out;
    out.reserve(int(st.st_size));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        int code = injected(FaultPoint::Read, path);
        const ssize_t n = code ? -1 : ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && code == 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = code ? code : errno;
            ::close(fd);
            return fail(error, code);
        }
        if (n == 0)
            break;
        if (out.size() + n > limit) // it grew while it was read
            return refuse(TooLargeToReadReason(limit));
        out.append(buffer.constData(), int(n));
    }
    ::close(fd);
    *data = out;
    return true;
}

} // namespace

bool PlatformReadFileNoFollow(const QString& path, QByteArray* data, QString* error, qint64 limit)
{
    return readRegularFile(path, false, data, error, limit);
}

bool PlatformReadRegularFile(const QString& path, QByteArray* data, QString* error, qint64 limit)
{
    return readRegularFile(path, true, data, error, limit);
}

bool PlatformWriteNewFile(const QString& path, const QByteArray& data, bool* nameTaken, QString* error,
                          bool* created)
{
    if (nameTaken)
        *nameTaken = false;
    if (created)
        *created = false;
    const EncodedPath p(path);
    const int injectedOpen = injected(FaultPoint::Open, path);
    const int fd = injectedOpen ? -1 : ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = injectedOpen ? injectedOpen : errno;
        if (code == EEXIST && nameTaken)
            *nameTaken = true;
        return fail(error, code);
    }
    if (created)
        *created = true;
    int code = injected(FaultPoint::Write, path);
    if (code == 0 && !writeAll(fd, data.constData(), size_t(data.size())))
        code = errno;
    if (code == 0)
        code = flushResult(fd, path);
    if (!closeChecked(fd) && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(p.constData());
        return fail(error, code);
    }
    return true;
}

bool PlatformOverwriteFile(const QString& path, const QByteArray& data, QString* error)
{
    if (const int code = injected(FaultPoint::Open, path))
        return fail(error, code);
    const int fd = ::open(EncodedPath(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(error, errno);
    int code = injected(FaultPoint::Write, path);
    if (code == 0 && (!writeAll(fd, data.constData(), size_t(data.size())) || ::ftruncate(fd, off_t(data.size())) != 0))
        code = errno;
    if (code == 0)
        code = flushResult(fd, path);
    if (!closeChecked(fd) && code == 0)
        code = errno;
    return code == 0 || fail(error, code);
}

Qt::CaseSensitivity PlatformFileNameCase()
{
    return Qt::CaseSensitive;
}

// Looks at the file just opened: a regular file (its facts in *st), or one that cannot be looked
// at (*code set; the caller closes it). Anything else is closed and refused.
bool openedRegularFile(int fd, struct stat* st, int* code, QString* error)
{
    *code = ::fstat(fd, st) == 0 ? 0 : errno;
    if (*code == 0 && !S_ISREG(st->st_mode)) {
        ::close(fd);
        if (error)
            *error = NotRegularFileReason();
        return false;
    }
    return true;
}

namespace {

// Reads the opened file `fd` (closed here) from its start to its end in blocks of `buffer`, each
// handed to `sink`; a name that is not a regular file is refused. `path` names the file for the
// faults a test injects.
bool readOpenedThrough(int fd, const QString& path, char* buffer, qint64 bufferSize, const CopySink& sink,
                       QString* error)
{
    struct stat st;
    int code = 0;
    if (!openedRegularFile(fd, &st, &code, error))
        return false;
    qint64 left = qint64(st.st_size); // what the file held when it was opened
    while (code == 0) {
        code = injected(FaultPoint::Read, path);
        const ssize_t n = code ? -1 : ::read(fd, buffer, size_t(bufferSize));
        if (n < 0 && code == 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = code ? code : errno;
            break;
        }
        if (n == 0)
            break;
        sink(buffer, qint64(n));
        left -= qint64(n);
        // A regular file gives fewer bytes than asked only at its end: a small file read whole
        // costs no second call to find that end.
        if (n < bufferSize && left <= 0)
            break;
    }
    ::close(fd);
    return code == 0 || fail(error, code);
}

} // namespace

bool PlatformReadFileThrough(const QString& path, char* buffer, qint64 bufferSize, const CopySink& sink,
                             QString* error)
{
    // O_NONBLOCK: a FIFO put where a file was must not block the open; it is refused below.
    const int fd = ::open(EncodedPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(error, errno);
    return readOpenedThrough(fd, path, buffer, bufferSize, sink, error);
}

bool PlatformReadFileThroughAt(const PlatformFolder& folder, const QString& name, char* buffer, qint64 bufferSize,
                               const CopySink& sink, QString* error)
{
    // Found in the folder held open, by the name alone; a folder that could not be held open is
    // gone through by its path. The path is made only when it is needed (or a test asks for it).
    const QString path = folder.m_fd < 0 || PlatformFaultTestHook ? folder.pathOf(name) : QString();
    const int fd = folder.m_fd >= 0 ? ::openat(folder.m_fd, EncodedPath(name).constData(),
                                               O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)
                                    : ::open(EncodedPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return fail(error, errno == ELOOP ? EMLINK : errno); // ELOOP: the name is a link
    return readOpenedThrough(fd, path, buffer, bufferSize, sink, error);
}

bool PlatformAppendAfterLine(const QString& path, const QByteArrayList& lastLines, const QByteArray& data,
                             bool* otherEnd, QString* error)
{
    *otherEnd = false;
    if (const int code = injected(FaultPoint::Open, path))
        return fail(error, code);
    const int fd = ::open(EncodedPath(path).constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        *otherEnd = true;
        return false;
    }
    if (fd < 0)
        return fail(error, errno == ELOOP ? EMLINK : errno); // ELOOP: the name is a link
    struct stat st;
    int code = 0;
    if (!openedRegularFile(fd, &st, &code, error))
        return false;
    if (code == 0) {
        qsizetype longest = 0;
        for (const QByteArray& line : lastLines)
            longest = qMax(longest, qsizetype(line.size()));
        // The last line and the line break before it.
        const qint64 size = qint64(st.st_size);
        const qint64 tailSize = qMin(size, qint64(longest) + 2);
        QByteArray tail(int(tailSize), Qt::Uninitialized);
        ssize_t n;
        do {
            n = ::pread(fd, tail.data(), size_t(tailSize), off_t(size - tailSize));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            code = errno;
        else if (n != tailSize || !LastLineIsOneOf(tail, tailSize == size, lastLines))
            *otherEnd = true;
    }
    if (code == 0 && !*otherEnd) {
        code = injected(FaultPoint::Write, path);
        if (code == 0 && !writeAll(fd, data.constData(), size_t(data.size())))
            code = errno;
        if (code == 0)
            code = flushResult(fd, path);
        if (code != 0 && ::ftruncate(fd, st.st_size) == 0) // what did get written is taken back
            ::fsync(fd);
    }
    if (!closeChecked(fd) && code == 0)
        code = errno;
    return code == 0 ? !*otherEnd : fail(error, code);
}

void* PlatformLoadLibrary(const char* fileName)
{
    return ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* PlatformLibraryFunction(void* library, const char* name)
{
    return library ? ::dlsym(library, name) : nullptr;
}
