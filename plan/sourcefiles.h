#pragma once
// The listing of source files for Prepare.

#include <QHash>
#include <QString>
#include <QStringList>

// Files (no folders) directly in the folder `front` whose names match "*." + ext without regard
// to letter case. The folder text and the mask are each split at ";". Each entry is the folder
// text, the platform's path separator and the file name; an empty folder text lists the working
// folder with bare names. A folder that does not exist gives nothing. When asked, each file's
// size and last-modified time are read from the same directory entries.
struct SourceFileInfo {
    qint64 size = -1;
    qint64 modifiedMs = 0; // ms since the epoch, UTC
};
QStringList ListSourceFiles(const QString& front, const QString& ext,
                            QHash<QString, SourceFileInfo>* info = nullptr);
