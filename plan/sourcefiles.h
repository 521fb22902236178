#pragma once
// The listing of source files for Prepare.

#include <QHash>
#include <QString>
#include <QStringList>

// Files (no folders) directly in the folder `front` whose names match "*." + ext without regard
// to letter case. The folder text and the mask are each split at ";"; a folder named twice (or
// by two spellings) is listed once. Each entry is the folder text, the platform's path separator
// and the file name; an empty folder text lists the working folder with bare names. A folder
// that does not exist gives nothing; one that cannot be read, or whose read fails half-way, gives
// nothing either, and *problem names the folder and the system's reason. When asked, each file's size and last-modified time are
// read from the same directory entries.
//
// A matching entry that cannot be planned safely is never skipped in silence, since every later
// scan would then be numbered one sheet off: a name that is not valid text in the file system's
// encoding, an entry that is not a regular file (a FIFO, a socket, a device, a broken link), or a
// file whose last-modified time is not after the start of 1970 (no journal could tell it apart).
// The listing then returns nothing and *problem (when given) says which entry it is.
struct SourceFileInfo {
    qint64 size = -1;
    qint64 modifiedMs = 0; // ms since the epoch, UTC
    bool link = false;     // listed through a link
};
QStringList ListSourceFiles(const QString& front, const QString& ext,
                            QHash<QString, SourceFileInfo>* info = nullptr, QString* problem = nullptr);

// True when the folders list exactly the plan's sources, each with the size and last-modified
// time the plan took from its listing, and the scans the plan leaves out: what was checked for that plan still holds, and a
// Rename of it need not read the scans again.
struct Plan;
bool SourcesUnchanged(const Plan& plan, const QString& front, const QString& ext);

// True for the characters that would break a plan line or a file name apart: codes below 32,
// U+0085, U+2028 and U+2029.
bool IsLineBreakingCharacter(QChar c);
bool HoldsLineBreakingCharacter(const QString& text);
// The text with those characters (and DEL) written as \xHH or \uHHHH, for a message.
QString ShownWithEscapes(const QString& text);

// One folder under any spelling ("FRONT", "./FRONT", a link to it; letter case on Windows) gives
// one key: its canonical path, or its absolute path when it does not exist. "" is the working folder.
QString FolderKey(const QString& folder);
