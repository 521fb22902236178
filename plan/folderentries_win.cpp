// Folder entries on Windows: names are UTF-16 text there, so nothing is lost in a name. The
// entries come from FindFirstFileEx/FindNextFile, whose every failure but "no more files" is an
// error of the read, never the end of the folder.

#include "plan/folderentries.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <string>

namespace {

// ms since the epoch of a FILETIME (100 ns since 1601).
qint64 msSinceEpoch(const FILETIME& time)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | qint64(time.dwLowDateTime);
    return ticks / 10000 - Q_INT64_C(11644473600000);
}

// A link or a shortcut is looked at through Qt, which follows both as the listing always has.
void entryThroughLink(const QString& path, FolderEntry& entry)
{
    const QFileInfo item(path);
    entry.link = true;
    if (item.isDir()) {
        entry.type = FolderEntry::Folder;
    } else if (item.isFile()) {
        entry.type = FolderEntry::Regular;
        entry.size = item.size();
        entry.modifiedMs = item.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    } else {
        entry.type = item.exists() ? FolderEntry::Other : FolderEntry::Unreadable;
    }
}

} // namespace

FolderReadFaultHook FolderReadFaultTestHook = nullptr;

FolderRead ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries, QString* error, FolderDetail)
{
    // The listing gives every detail at no cost here: FolderDetail::KindOnly changes nothing.
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    const std::wstring pattern = QDir::toNativeSeparators(base + QStringLiteral("/*")).toStdWString();
    const auto failed = [error](DWORD code) {
        if (error)
            *error = qt_error_string(int(code));
        return FolderRead::Failed;
    };
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY
            || code == ERROR_INVALID_NAME)
            return FolderRead::Missing;
        return failed(code);
    }
    int read = 0;
    for (;;) {
        ++read;
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            FolderEntry entry;
            entry.name = name;
            entry.shownName = name;
            const bool shortcut = name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || shortcut) {
                entryThroughLink(base + QLatin1Char('/') + name, entry);
            } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                entry.type = FolderEntry::Folder;
            } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
                entry.type = FolderEntry::Other;
            } else {
                entry.type = FolderEntry::Regular;
                entry.size = (qint64(data.nFileSizeHigh) << 32) | qint64(data.nFileSizeLow);
                entry.modifiedMs = msSinceEpoch(data.ftLastWriteTime);
            }
            entries->append(entry);
        }
        const DWORD injected = FolderReadFaultTestHook ? DWORD(FolderReadFaultTestHook(folder, read)) : 0;
        if (injected != 0 || !::FindNextFileW(find, &data)) {
            const DWORD code = injected != 0 ? injected : ::GetLastError();
            ::FindClose(find);
            return code == ERROR_NO_MORE_FILES ? FolderRead::Done : failed(code);
        }
    }
}
