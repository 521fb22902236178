// File-system calls for Windows.

#include "platform.h"

#include <QDir>

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Converts a Qt path to the wide string the `W` calls take, with forward slashes turned into
// backslashes.
std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Stores the system's message for `code` when `error` is non-null and always returns false, so
// that callers can write `return fail(...)` or `ok || fail(...)`.
bool fail(QString* error, DWORD code)
{
    if (error)
        *error = qt_error_string(int(code));
    return false;
}

// The error a test injects at this point, 0 for none.
DWORD injected(FaultPoint point, const QString& path)
{
    // A null hook means no test is injecting faults; any nonzero value the hook returns is used as
    // a Windows error code.
    return PlatformFaultTestHook ? DWORD(PlatformFaultTestHook(point, path)) : 0;
}

// Flushes the file to the disk: ERROR_SUCCESS or the error of the flush (or the one a test injects
// as its result).
DWORD flushResult(HANDLE file, const QString& path)
{
    // The real flush runs even when a fault is injected, so the file still reaches the disk and
    // only the reported result is replaced.
    const DWORD code = ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
    const DWORD forced = injected(FaultPoint::Sync, path);
    return forced ? forced : code;
}

// Writes all of `data` at the file's position, then flushes it to the disk.
DWORD writeAllAndFlush(HANDLE file, const QByteArray& data, const QString& path)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // WriteFile takes a DWORD length, so each call writes at most 1 GiB: for example, 2.5 GiB
        // left goes out as 1 GiB, 1 GiB and then 0.5 GiB.
        const DWORD chunk = DWORD(qMin<qint64>(left, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, at, chunk, &written, nullptr))
            return ::GetLastError();
        // A write that succeeds but moves nothing would repeat forever, so it is reported as a
        // write fault.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        at += written;
        left -= written;
    }
    // The flush comes only after every byte has been handed to the system.
    return flushResult(file, path);
}

} // namespace

bool PlatformRenameNoReplace(const QString& source, const QString& target, bool* crossDevice,
                             QString* error)
{
    // Reset first, so that every failure other than a move across volumes reports false.
    if (crossDevice)
        *crossDevice = false;
    // An injected fault stops the call before the move, so neither name is touched.
    if (const DWORD code = injected(FaultPoint::Rename, target))
        return fail(error, code);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any file or folder of the target name;
    // without MOVEFILE_COPY_ALLOWED it fails across volumes instead of copying unchecked.
    if (::MoveFileExW(native(source).c_str(), native(target).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = ::GetLastError();
    // The caller can tell a move across volumes from other failures and choose to copy instead.
    if (code == ERROR_NOT_SAME_DEVICE && crossDevice)
        *crossDevice = true;
    return fail(error, code);
}

bool PlatformRenameReplace(const QString& source, const QString& target, QString* error)
{
    // Replaces a file; a folder of the target name makes it fail.
    if (const DWORD code = injected(FaultPoint::Rename, target))
        return fail(error, code);
    // With MOVEFILE_WRITE_THROUGH the call returns only once the move has been flushed to the
    // disk.
    if (::MoveFileExW(native(source).c_str(), native(target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return fail(error, ::GetLastError());
}

bool PlatformCopyToNewFile(const QString& source, const QString& target, CopyFlush flush, bool* nameTaken,
                           QString* error)
{
    if (nameTaken)
        *nameTaken = false;
    const std::wstring s = native(source);
    const std::wstring t = native(target);

    WIN32_FILE_ATTRIBUTE_DATA info;
    // The source's size and last-write time are taken now; after the copy they are used to check
    // the result and set its time.
    if (!::GetFileAttributesExW(s.c_str(), GetFileExInfoStandard, &info))
        return fail(error, ::GetLastError());
    // A folder source is refused before anything is created at the target.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(error, ERROR_ACCESS_DENIED);

    // The system's copy (server-side or block cloning where the volume offers it).
    if (!::CopyFileExW(s.c_str(), t.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
        const DWORD code = ::GetLastError();
        // An existing target belongs to someone else and is left alone; any other failure removes
        // whatever the copy had created.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            if (nameTaken)
                *nameTaken = true;
        } else {
            ::DeleteFileW(t.c_str()); // whatever part of it was created
        }
        return fail(error, code);
    }

    // The hook sees the copy after its data is in place but before the size check, the time and
    // the flush.
    if (PlatformCopyTestHook)
        PlatformCopyTestHook(CopyStage::DataWritten, target);

    // The copy takes the source's attributes; a read-only one could not be flushed or replaced.
    const DWORD attributes = ::GetFileAttributesW(t.c_str());
    // Only the read-only bit is cleared; if that fails, the open with write access below fails and
    // the copy is removed.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(t.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));

    DWORD code = ERROR_SUCCESS;
    // Share mode 0 keeps every other opener out while the copy is checked and flushed.
    const HANDLE file = ::CreateFileW(t.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        code = ::GetLastError();
    } else {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(file, &size)) {
            code = ::GetLastError();
        } else {
            ULARGE_INTEGER expected;
            expected.LowPart = info.nFileSizeLow;
            expected.HighPart = info.nFileSizeHigh;
            // The length is compared with the size taken before the copy: if the source changed
            // length meanwhile, the copy is treated as a write fault and deleted.
            if (ULONGLONG(size.QuadPart) != expected.QuadPart)
                code = ERROR_WRITE_FAULT;
        }
        // Only the last-write time is copied; creation and access times are passed as null and
        // stay as they are.
        if (code == ERROR_SUCCESS && !::SetFileTime(file, nullptr, nullptr, &info.ftLastWriteTime))
            code = ::GetLastError();
        // The flush runs only for CopyFlush::Wait, and the hook hears of it only after a
        // successful flush.
        if (code == ERROR_SUCCESS && flush == CopyFlush::Wait) {
            code = flushResult(file, target);
            if (code == ERROR_SUCCESS && PlatformCopyTestHook)
                PlatformCopyTestHook(CopyStage::Flushed, target);
        }
        // A close error counts only when nothing failed before it, so the first error is the one
        // reported.
        if (!::CloseHandle(file) && code == ERROR_SUCCESS)
            code = ::GetLastError();
    }
    // After any failure past the copy itself, the copy is deleted and the target name is left
    // free.
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(t.c_str());
        return fail(error, code);
    }
    return true;
}

// Only a test's injected fault can make this fail; otherwise it returns true without touching the
// disk.
bool PlatformSyncFolder(const QString& folder, QString* error)
{
    // NTFS journals its folder entries, and the renames are written through.
    if (const DWORD code = injected(FaultPoint::Sync, folder))
        return fail(error, code);
    return true;
}

bool PlatformFlushWritten(const QString& folder, const QStringList& files, QString* error)
{
    // No flush of a whole volume without administrator rights: each copy is flushed in turn (its
    // data mostly written by the system meanwhile).
    DWORD code = ERROR_SUCCESS;
    // The loop stops at the first file that cannot be opened or flushed; the files after it are
    // not flushed.
    for (const QString& path : files) {
        // FlushFileBuffers needs write access; the sharing flags let the open succeed while other
        // handles to the copy are still open.
        const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            code = ::GetLastError();
            break;
        }
        if (!::FlushFileBuffers(file))
            code = ::GetLastError();
        ::CloseHandle(file);
        if (code != ERROR_SUCCESS)
            break;
    }
    // An injected fault replaces the result, including any real error from the loop.
    if (const DWORD forced = injected(FaultPoint::Sync, folder))
        code = forced;
    return code == ERROR_SUCCESS || fail(error, code);
}

bool PlatformRemoveFile(const QString& path, QString* error)
{
    if (const DWORD code = injected(FaultPoint::Remove, path))
        return fail(error, code);
    // DeleteFileW returns nonzero on success; only a failure reaches fail().
    return ::DeleteFileW(native(path).c_str()) != 0 || fail(error, ::GetLastError());
}

// `notEmpty` is written before anything else, so it must point to a valid bool.
bool PlatformRemoveEmptyFolder(const QString& folder, bool* notEmpty, QString* error)
{
    *notEmpty = false;
    if (const DWORD code = injected(FaultPoint::Remove, folder))
        return fail(error, code);
    if (::RemoveDirectoryW(native(folder).c_str()))
        return true;
    const DWORD code = ::GetLastError();
    // A folder that is already gone counts as removed.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return true;
    *notEmpty = code == ERROR_DIR_NOT_EMPTY;
    return fail(error, code);
}

// `stat` is reset first: a missing path returns true with `exists` false, and on failure the
// fields stay at their defaults.
bool PlatformStatNoFollow(const QString& path, PlatformFileStat* stat, QString* error)
{
    *stat = PlatformFileStat();
    if (const DWORD code = injected(FaultPoint::Stat, path))
        return fail(error, code);
    // An empty path stands for the current folder. FILE_FLAG_BACKUP_SEMANTICS lets the call open
    // folders as well as files.
    const std::wstring p = native(path.isEmpty() ? QStringLiteral(".") : path);
    // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction is looked at itself, not at its target.
    const HANDLE file = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return true;
        return fail(error, code);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
    const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(file);
    if (!ok)
        return fail(error, code);
    stat->exists = true;
    // A reparse point of any kind counts as a link, and is then neither a folder nor a file.
    stat->isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    stat->isFolder = !stat->isLink && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    stat->isFile = !stat->isLink && !stat->isFolder;
    // The size and the file index are each built from two 32-bit halves, high half shifted up by
    // 32 bits.
    stat->size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const quint64 ticks = (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns ticks since 1601; dividing by 10000 gives milliseconds, and
    // 11644473600000 ms is the span from 1601 to 1970, so 116444736000000000 ticks gives 0.
    stat->modifiedMs = qint64(ticks / 10000) - Q_INT64_C(11644473600000); // 100 ns since 1601
    // The volume serial and the file index together identify the file, so two paths can be checked
    // for naming the same file.
    stat->device = info.dwVolumeSerialNumber;
    stat->node = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

namespace {

// Looks at the file just opened without following a link: a regular file (its facts in *info), or
// it is closed and refused (a link, a folder, a device).
bool openedRegularFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* info, QString* error)
{
    // On failure the handle is closed here; on success the caller still owns it. A reparse point
    // is refused before the type check is made.
    QString reason;
    if (!::GetFileInformationByHandle(file, info))
        reason = qt_error_string(int(::GetLastError()));
    else if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        reason = qt_error_string(int(ERROR_CANT_ACCESS_FILE));
    else if (::GetFileType(file) != FILE_TYPE_DISK || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        reason = NotRegularFileReason();
    else
        return true;
    ::CloseHandle(file);
    if (error)
        *error = reason;
    return false;
}

bool readRegularFile(const QString& path, bool followLink, QByteArray* data, QString* error, qint64 limit)
{
    if (const DWORD code = injected(FaultPoint::Open, path))
        return fail(error, code);
    // Sharing only reading keeps other writers and deleters out while the file is read; without
    // FILE_FLAG_OPEN_REPARSE_POINT a link opens its target.
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    // Closes the handle and sets the reason on every refusal that comes after openedRegularFile
    // has let the file through.
    const auto refuse = [file, error](const QString& reason) {
        ::CloseHandle(file);
        if (error)
            *error = reason;
        return false;
    };
    BY_HANDLE_FILE_INFORMATION info;
    // openedRegularFile has already closed the handle and set the error when it refuses.
    if (!openedRegularFile(file, &info, error))
        return false;
    // The size reported at open time is checked against `limit` before anything is read.
    if (((qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow)) > limit)
        return refuse(TooLargeToReadReason(limit));
    QByteArray out;
    // Blocks of 64 KiB are read until ReadFile returns zero bytes at the end of the file.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        DWORD got = 0;
        // A test may inject a read fault before each block.
        DWORD code = injected(FaultPoint::Read, path);
        if (code == 0 && !::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            code = ::GetLastError();
        if (code != 0) {
            ::CloseHandle(file);
            return fail(error, code);
        }
        if (got == 0)
            break;
        // Checked again for each block, since the file can grow beyond the size it had when
        // opened.
        if (out.size() + qint64(got) > limit) // it grew while it was read
            return refuse(TooLargeToReadReason(limit));
        out.append(buffer.constData(), int(got));
    }
    ::CloseHandle(file);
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

namespace {

// Reads the opened file (closed here) from its start to its end in blocks of `buffer`, each
// handed to `sink`. `path` names the file for the faults a test injects.
bool readOpenedThrough(HANDLE file, const QString& path, char* buffer, qint64 bufferSize, const CopySink& sink,
                       QString* error)
{
    // Each block is handed to `sink` as soon as it is read; a read error ends the loop, and the
    // handle is closed on every path.
    DWORD code = ERROR_SUCCESS;
    for (;;) {
        DWORD got = 0;
        code = injected(FaultPoint::Read, path);
        // The request is capped at 1 GiB, since ReadFile takes a DWORD length.
        if (code == 0 && !::ReadFile(file, buffer, DWORD(qMin<qint64>(bufferSize, 1 << 30)), &got, nullptr))
            code = ::GetLastError();
        if (code != 0 || got == 0)
            break;
        sink(buffer, qint64(got));
    }
    ::CloseHandle(file);
    return code == ERROR_SUCCESS || fail(error, code);
}

} // namespace

bool PlatformReadFileThrough(const QString& path, char* buffer, qint64 bufferSize, const CopySink& sink,
                             QString* error)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT a link is followed; FILE_SHARE_WRITE lets the call read
    // a file that another handle is still writing.
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    // Only disk files pass this check: pipes, consoles and other devices are refused before any
    // read.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        if (error)
            *error = NotRegularFileReason();
        return false;
    }
    return readOpenedThrough(file, path, buffer, bufferSize, sink, error);
}

// Windows opens a file by its path: the folder's path and the name.
bool PlatformReadFileThroughAt(const PlatformFolder& folder, const QString& name, char* buffer, qint64 bufferSize,
                               const CopySink& sink, QString* error)
{
    // Joins the folder's path and the name.
    const QString path = folder.pathOf(name);
    // The reparse point itself is opened, and refused below: a link is never followed.
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!openedRegularFile(file, &info, error))
        return false;
    return readOpenedThrough(file, path, buffer, bufferSize, sink, error);
}

bool PlatformAppendAfterLine(const QString& path, const QByteArrayList& lastLines, const QByteArray& data,
                             bool* otherEnd, QString* error)
{
    *otherEnd = false;
    if (const DWORD code = injected(FaultPoint::Open, path))
        return fail(error, code);
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A file that has disappeared is reported through `otherEnd`, with false and no error text.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        *otherEnd = true;
        return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!openedRegularFile(file, &info, error))
        return false;
    // The tail read must be long enough to hold the longest of the accepted last lines.
    qsizetype longest = 0;
    for (const QByteArray& line : lastLines)
        longest = qMax(longest, qsizetype(line.size()));
    // The last line and the line break before it.
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow);
    // Two bytes are added for a CR LF before the line; for example, longest 40 and size 1000 read
    // 42 bytes from offset 958, while size 30 reads the whole file.
    const qint64 tailSize = qMin(size, qint64(longest) + 2);
    QByteArray tail(int(tailSize), Qt::Uninitialized);
    // The OVERLAPPED offset makes this synchronous read start at the tail without moving the file
    // pointer.
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(size - tailSize) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(size - tailSize) >> 32);
    DWORD got = 0;
    DWORD code = ERROR_SUCCESS;
    if (tailSize > 0 && !::ReadFile(file, tail.data(), DWORD(tailSize), &got, &at))
        code = ::GetLastError();
    // A short read or an unexpected last line both mean the file no longer ends as the caller
    // expects; `tailSize == size` tells LastLineIsOneOf that the tail begins at the start of the
    // file.
    if (code == ERROR_SUCCESS && (qint64(got) != tailSize || !LastLineIsOneOf(tail, tailSize == size, lastLines)))
        *otherEnd = true;
    if (code == ERROR_SUCCESS && !*otherEnd) {
        LARGE_INTEGER end;
        // The append starts at the size that was read at open time; the share mode admits only
        // readers while the handle stays open.
        end.QuadPart = size;
        code = injected(FaultPoint::Write, path);
        if (code == ERROR_SUCCESS && !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN))
            code = ::GetLastError();
        if (code == ERROR_SUCCESS)
            code = writeAllAndFlush(file, data, path);
        // What did get written is taken back.
        if (code != ERROR_SUCCESS && ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file))
            ::FlushFileBuffers(file);
    }
    if (!::CloseHandle(file) && code == ERROR_SUCCESS)
        code = ::GetLastError();
    // Success returns true only when the end matched; a mismatch returns false and leaves `error`
    // untouched.
    return code == ERROR_SUCCESS ? !*otherEnd : fail(error, code);
}

bool PlatformWriteNewFile(const QString& path, const QByteArray& data, bool* nameTaken, QString* error,
                          bool* created)
{
    if (nameTaken)
        *nameTaken = false;
    if (created)
        *created = false;
    const std::wstring p = native(path);
    if (const DWORD code = injected(FaultPoint::Open, path))
        return fail(error, code);
    // CREATE_NEW fails when the name already exists, so the check and the creation happen in one
    // step.
    const HANDLE file = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && nameTaken)
            *nameTaken = true;
        return fail(error, code);
    }
    // `created` stays true even when a failed write below deletes the file again.
    if (created)
        *created = true;
    DWORD code = injected(FaultPoint::Write, path);
    if (code == ERROR_SUCCESS)
        code = writeAllAndFlush(file, data, path);
    if (!::CloseHandle(file) && code == ERROR_SUCCESS)
        code = ::GetLastError();
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(p.c_str());
        return fail(error, code);
    }
    return true;
}

// The data is written from the start of the file and SetEndOfFile then cuts off the old tail; on
// failure nothing is restored.
bool PlatformOverwriteFile(const QString& path, const QByteArray& data, QString* error)
{
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    DWORD code = writeAllAndFlush(file, data, path);
    if (code == ERROR_SUCCESS && !::SetEndOfFile(file))
        code = ::GetLastError();
    // A second flush makes sure the new length also reaches the disk.
    if (code == ERROR_SUCCESS)
        code = flushResult(file, path);
    if (!::CloseHandle(file) && code == ERROR_SUCCESS)
        code = ::GetLastError();
    return code == ERROR_SUCCESS || fail(error, code);
}

bool PlatformCopyToNewFileThrough(const QString& source, const QString& target, CopyFlush flush,
                                  bool* nameTaken, const CopySink& sink, QString* error)
{
    if (nameTaken)
        *nameTaken = false;
    const std::wstring t = native(target);
    // The source is opened through any link, and other writers are kept out while it is read.
    const HANDLE in = ::CreateFileW(native(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    FILETIME modified;
    // The source's modification time is taken before copying, so the copy can be given the same
    // time.
    if (!::GetFileTime(in, nullptr, nullptr, &modified)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(in);
        return fail(error, code);
    }
    const HANDLE out = ::CreateFileW(t.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && nameTaken)
            *nameTaken = true;
        ::CloseHandle(in);
        return fail(error, code);
    }

    // Blocks of 1 MiB are read, handed to the optional sink, and then written in full before the
    // next read.
    static const DWORD BufferSize = 1 << 20;
    QByteArray buffer(int(BufferSize), Qt::Uninitialized);
    DWORD code = ERROR_SUCCESS;
    ULONGLONG copied = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), BufferSize, &got, nullptr)) {
            code = ::GetLastError();
            break;
        }
        if (got == 0)
            break;
        if (sink)
            sink(buffer.constData(), qint64(got));
        DWORD done = 0;
        while (done < got) {
            DWORD written = 0;
            if (!::WriteFile(out, buffer.constData() + done, got - done, &written, nullptr) || written == 0) {
                code = ::GetLastError();
                break;
            }
            done += written;
        }
        if (code != ERROR_SUCCESS)
            break;
        copied += got;
    }
    LARGE_INTEGER size;
    // The source's size after the copy must equal the bytes copied; a source that grew or shrank
    // meanwhile makes the copy a write fault, and it is deleted.
    if (code == ERROR_SUCCESS && (!::GetFileSizeEx(in, &size) || ULONGLONG(size.QuadPart) != copied))
        code = ERROR_WRITE_FAULT;
    if (code == ERROR_SUCCESS && !::SetFileTime(out, nullptr, nullptr, &modified))
        code = ::GetLastError();
    if (code == ERROR_SUCCESS && flush == CopyFlush::Wait)
        code = flushResult(out, target);
    // The output handle is closed before the input, and only its close error can replace a
    // success.
    if (!::CloseHandle(out) && code == ERROR_SUCCESS)
        code = ::GetLastError();
    ::CloseHandle(in);
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(t.c_str());
        return fail(error, code);
    }
    return true;
}

// File names on this platform are compared without regard to case.
Qt::CaseSensitivity PlatformFileNameCase()
{
    return Qt::CaseInsensitive;
}

// LOAD_LIBRARY_SEARCH_SYSTEM32 searches only the system folder.
void* PlatformLoadLibrary(const char* fileName)
{
    // From the system's folder only: never a file of the same name in the program's or the
    // current folder.
    return reinterpret_cast<void*>(::LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* PlatformLibraryFunction(void* library, const char* name)
{
    // A null library gives null without calling the system.
    return library ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

// No calls relative to an open folder here: its path is kept and each call takes the whole path.
PlatformFolder::PlatformFolder(const QString& folder) : m_path(folder) {}

// Nothing is held open, so there is nothing to release.
PlatformFolder::~PlatformFolder() = default;

// Each call made relative to a folder becomes a call on the joined path.
bool PlatformStatNoFollowAt(const PlatformFolder& folder, QStringView name, PlatformFileStat* stat, QString* error)
{
    return PlatformStatNoFollow(folder.pathOf(name), stat, error);
}

bool PlatformRenameNoReplaceAt(const PlatformFolder& from, QStringView name, const PlatformFolder& to,
                               QStringView newName, bool* crossDevice, QString* error)
{
    // Each name is joined to its own folder; `crossDevice` and `error` are passed through
    // unchanged.
    return PlatformRenameNoReplace(from.pathOf(name), to.pathOf(newName), crossDevice, error);
}
