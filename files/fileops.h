#pragma once
// File operations that lose nothing. Each reports success as a flag and never throws.

#include <QString>
#include <QStringList>

// Moves or renames one file, also to another folder or file system. Never replaces an existing
// file or folder of the target name. Across file systems the file is copied, flushed and checked
// before the source is removed, so an interrupted move never loses it.
bool MoveFileNoReplace(const QString& source, const QString& target, QString* error = nullptr);
// The same for `name` in the open folder `from` moved to `newName` in `to` (platform.h).
class PlatformFolder;
bool MoveFileNoReplaceAt(const PlatformFolder& from, QStringView name, const PlatformFolder& to, QStringView newName,
                         QString* error = nullptr);

// Copies the whole file over the target (replacing it), with the source's last-modified time.
// The copy is written beside the target under a temporary name and renamed into place, so a
// failed copy leaves no partial target behind.
bool CopyFileReplace(const QString& source, const QString& target, QString* error = nullptr);

// The lines as a text file: UTF-8 without a byte-order mark, every line ending in CR LF.
QByteArray TextLinesFile(const QStringList& lines);

// Writes TextLinesFile(lines), replacing the file atomically through WriteWholeFile (wholefile.h).
// On failure returns false and, when asked, a description of the cause.
bool WriteTextLinesAtomic(const QString& path, const QStringList& lines, QString* error = nullptr);

// As CopyFileReplace, and the SHA-256 of the bytes as they were copied goes to *sha256.
bool CopyFileReplaceHashing(const QString& source, const QString& target, QByteArray* sha256,
                            QString* error = nullptr);
