// The lock of the working folder on Windows: the lock file held open with write access that it
// shares with nobody. Another opener asking to write is refused with a sharing violation; the
// system closes the handle, and so releases the lock, when the holder ends in any way. A reader
// that shares write access may still read who holds it.

#include "apply/worklock.h"

#include <QDir>

#include <windows.h>

namespace worklockplatform {

namespace {

HANDLE open(const QString& path, DWORD access, DWORD share, DWORD disposition)
{
    // Not inheritable (no security attributes); a reparse point (a link) is opened as itself.
    return ::CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), access, share, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isSharingError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

QByteArray readHolder(const QString& path)
{
    HANDLE h = open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return QByteArray();
    char buffer[4096];
    DWORD got = 0;
    QByteArray text;
    if (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text = QByteArray(buffer, int(got));
    ::CloseHandle(h);
    return text;
}

} // namespace

Outcome TryLock(const QString& path, bool create, qintptr* handle, QByteArray* holderText, QString* error)
{
    HANDLE h = create ? open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS)
                      : open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD lastError = ::GetLastError();
        if (isSharingError(lastError)) {
            *holderText = readHolder(path);
            return Outcome::Busy;
        }
        if (!create && (lastError == ERROR_FILE_NOT_FOUND || lastError == ERROR_PATH_NOT_FOUND))
            return Outcome::Missing;
        *error = qt_error_string(int(lastError));
        return Outcome::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(h);
        *error = QStringLiteral("это ссылка или папка, а не обычный файл");
        return Outcome::Failed;
    }
    *handle = reinterpret_cast<qintptr>(h);
    return Outcome::Taken;
}

bool WriteHolder(qintptr handle, const QByteArray& text)
{
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
        return false;
    DWORD wrote = 0;
    return ::WriteFile(h, text.constData(), DWORD(text.size()), &wrote, nullptr) && wrote == DWORD(text.size());
}

void Unlock(qintptr handle)
{
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
        ::SetEndOfFile(h); // fails harmlessly on a handle opened for reading
    ::CloseHandle(h);
}

QString UserName()
{
    wchar_t name[256 + 1];
    DWORD size = 256 + 1;
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return QString::fromLocal8Bit(qgetenv("USERNAME"));
}

} // namespace worklockplatform
