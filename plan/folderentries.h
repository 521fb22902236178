#pragma once
// The entries of one folder as the system gives them, for the listings of the program (the
// source files, the unit's folder, a folder checked against its manifest). One implementation per
// platform (folderentries_posix.cpp, folderentries_win.cpp).

#include <QString>
#include <QVector>

struct FolderEntry {
    enum Type { Regular, Folder, Other, Unreadable };
    QString name;          // the name as text
    QString shownName;     // the name for a message: bytes that are not text shown as \xHH
    bool validName = true; // false when the name is not valid text in the file system's encoding
    Type type = Unreadable; // links are followed: a link to a scan is a regular file
    bool link = false;      // the entry itself is a link (a symbolic link; a shortcut on Windows)
    qint64 size = -1;
    qint64 modifiedMs = 0; // ms since the epoch, UTC
};
Q_DECLARE_TYPEINFO(FolderEntry, Q_RELOCATABLE_TYPE);

enum class FolderRead {
    Done,    // every entry was read, up to the end the system reported
    Missing, // there is no folder of that name (nothing, or a file)
    Failed   // the folder could not be opened, or a read of it failed: the entries are not all there
};

// What a listing asks of each entry: its kind, size and time, or its kind alone (for a caller
// that opens the files itself: where the listing tells the kind, nothing more is asked of the
// system, and size and time are left unknown).
enum class FolderDetail { Full, KindOnly };

// Every entry of `folder` but "." and "..", hidden ones included, in no defined order. A read
// that fails half-way is never taken for the end of the folder: Failed, with the system's reason
// in *error, and whatever was read is not to be used.
FolderRead ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries, QString* error = nullptr,
                             FolderDetail detail = FolderDetail::Full);

// "Папка «…» не прочитана: <reason>." for a listing that failed.
QString FolderNotReadMessage(const QString& folder, const QString& reason);

// For tests only: asked before each read of the folder's next entry, with the folder and the
// number of entries read from it so far; a non-zero answer is taken as the system's error code of
// that read, which then fails.
using FolderReadFaultHook = int (*)(const QString& folder, int entriesRead);
extern FolderReadFaultHook FolderReadFaultTestHook;
