#pragma once
// The entries of one folder as the system gives them, for the source-file listing. One
// implementation per platform (folderentries_posix.cpp, folderentries_win.cpp).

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

// Every entry of `folder` but "." and "..", hidden ones included, in no defined order. False when
// the folder cannot be read as a folder.
bool ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries);
