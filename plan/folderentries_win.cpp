// Folder entries on Windows: names are UTF-16 text there, so Qt's listing loses nothing.

#include "plan/folderentries.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

bool ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists())
        return false;
    const QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot,
                                                  QDir::Unsorted);
    for (const QFileInfo& item : items) {
        FolderEntry entry;
        entry.name = item.fileName();
        entry.shownName = entry.name;
        entry.link = item.isSymLink();
        if (item.isDir()) {
            entry.type = FolderEntry::Folder;
        } else if (item.isFile()) {
            entry.type = FolderEntry::Regular;
            entry.size = item.size();
            entry.modifiedMs = item.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
        } else {
            entry.type = item.exists() ? FolderEntry::Other : FolderEntry::Unreadable;
        }
        entries->append(entry);
    }
    return true;
}
