// Durable small files for Windows.

#include "apply/durable.h"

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

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool fail(QString* error, DWORD code)
{
    if (error)
        *error = qt_error_string(int(code));
    return false;
}

// Writes everything, flushes and closes; the handle is closed whatever happens.
bool writeFlushClose(HANDLE file, const QByteArray& data, DWORD* code)
{
    const char* p = data.constData();
    DWORD left = DWORD(data.size());
    bool ok = true;
    while (ok && left > 0) {
        DWORD written = 0;
        // A call that reports success but writes nothing ends the loop as a failure instead of
        // spinning; p and left follow partial writes.
        ok = ::WriteFile(file, p, left, &written, nullptr) && written > 0;
        p += written;
        left -= written;
    }
    // The error is read right after the failing call, before CloseHandle can change the thread's
    // last error.
    ok = ok && ::FlushFileBuffers(file);
    *code = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    return ok;
}

} // namespace

bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    const std::wstring target = native(path);
    const std::wstring temporary = target + L".new";
    // No other handle may share the temporary while it is written, and CREATE_ALWAYS truncates one
    // left by an earlier run.
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    DWORD code = 0;
    if (!writeFlushClose(file, data, &code)) {
        ::DeleteFileW(temporary.c_str());
        return fail(error, code);
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is flushed to disk, so no
    // separate folder flush follows.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return fail(error, code);
    }
    return true;
}

bool AppendFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    // OPEN_EXISTING refuses a missing file, FILE_APPEND_DATA puts each write at the end, and
    // readers may keep the file open meanwhile.
    HANDLE file = ::CreateFileW(native(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error, ::GetLastError());
    DWORD code = 0;
    if (!writeFlushClose(file, data, &code))
        return fail(error, code);
    return true;
}
